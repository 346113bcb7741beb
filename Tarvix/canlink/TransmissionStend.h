#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TTransMain;
}

class QObject;

// The CAN window. Its members are grouped by topic; each topic's handlers live in a .cpp file
// of their own (TransmissionStend_<Topic>.cpp).
class TTransMain : public QDialog
{
    Q_OBJECT
public:
    explicit TTransMain(QWidget *parent = nullptr);
    ~TTransMain() override;

    std::unique_ptr<Ui::TTransMain> ui;

    // -- adapter connection and settings file
    void LoadLastConnection() {}
    void btnInitClick(QObject * /*Sender*/) {}

    // -- frame reception

    // -- frame list

    // -- manual send, filters and device number

    // -- connection supervision and auto-detection

    // -- frame dispatcher and broadcast decoder

    // -- request engine and joystick commands

    // -- joystick command replies
};

extern TTransMain *TransMain;
