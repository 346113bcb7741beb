#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TTransMain;
}

class TTransMain : public QDialog
{
    Q_OBJECT
public:
    explicit TTransMain(QWidget *parent = nullptr);
    ~TTransMain() override;

    std::unique_ptr<Ui::TTransMain> ui;
};

extern TTransMain *TransMain;
