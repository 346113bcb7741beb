/*
 * Declares a Qt Test fixture that runs the Quillon exports against an AdapterSim. The root and sim
 * members hold a temporary directory and the simulated driver that the test functions use, and
 * init and cleanup run around every test function. Data-driven tests put whole exported calls into
 * their tables as Call values.
 */
#pragma once

#include "AdapterSim.h"

#include <QObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using Call = std::function<int()>;
// Registers Call with Qt's meta-type system so that QTest::addColumn<Call> and QFETCH can store
// and fetch a callable per data row.
Q_DECLARE_METATYPE(Call)

// Quillon against the simulated driver in a temporary device root: opening, blocks on the
// wire, diagnostic lines and failures.
class tst_Quillon : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void channelCount_data();
    void channelCount();
    void initializeWithoutDriver_data();
    void initializeWithoutDriver();
    void initializeUnreadableClass();
    void initializeUnopenableEntry_data();
    void initializeUnopenableEntry();
    void initializeSendsInputParams();
    void initializeControlFails();
    void failedOpenKeepsHandle();
    void lastDeviceListedIsOpened();
    void reinitializeClosesOldHandle();

    void writeBlock_data();
    void writeBlock();
    void writeFailures_data();
    void writeFailures();
    void controlBlocks_data();
    void controlBlocks();
    void controlFailures_data();
    void controlFailures();
    void readBack();
    void modeLowHalfWithoutSign();

    void readDatagram();
    void readWithoutDatagram();
    void readFailure();

    void closeBeforeInitialize();
    void callsWithoutHandle_data();
    void callsWithoutHandle();
    void driverVanishesMidCall_data();
    void driverVanishesMidCall();
    void silentDriverIsBounded();
    void staleDriverBoundsTheWholeCall_data();
    void staleDriverBoundsTheWholeCall();

private:
    // The output pointer defaults to null, so callers that don't check the printed text can call
    // initialize() with no arguments.
    int initialize(QByteArray *output = nullptr);
    static int closeQuietly();
    QString classDirectory() const;

    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<AdapterSim> sim;
};

