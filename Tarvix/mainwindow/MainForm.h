#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TMForm;
}

// The main window. Its members are grouped by topic; each topic's handlers live in a .cpp file
// of their own (MainForm_<Topic>.cpp).
class TMForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMForm(QWidget *parent = nullptr);
    ~TMForm() override;

    std::unique_ptr<Ui::TMForm> ui;

    // -- start-up, activation, database, node address

    // -- layout and gauges

    // -- curve editor

    // -- curve evaluation and profile table

    // -- live view

    // -- presence and identification

    // -- parameter pages

    // -- launchers
};

extern TMForm *MForm;
