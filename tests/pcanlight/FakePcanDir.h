#pragma once

#include <QString>
#include <QTemporaryDir>

// A moved executable directory holding chosen fake PCAN-Light libraries under the names the
// binding loads (and nothing else, so the binding finds only these).
class FakePcanDir
{
public:
    FakePcanDir();
    ~FakePcanDir();
    FakePcanDir(const FakePcanDir &) = delete;
    FakePcanDir &operator=(const FakePcanDir &) = delete;

    // Puts <variant>.so there as <dllName>.so.
    bool install(const QString &variant, const QString &dllName);
    // The ten names, each with the variant of its shape.
    bool installAll();
    bool remove(const QString &dllName);
    // The real stand-in library of that name from the program's directory.
    bool installStandIn(const QString &dllName, const QString &programDir);
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
