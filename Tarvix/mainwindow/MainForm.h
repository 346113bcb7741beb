#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TMForm;
}

class TMForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMForm(QWidget *parent = nullptr);
    ~TMForm() override;

    std::unique_ptr<Ui::TMForm> ui;
};

extern TMForm *MForm;
