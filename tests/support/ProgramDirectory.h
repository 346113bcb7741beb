#pragma once

#include <QTemporaryDir>

// A temporary directory that the program takes for its own while this lives: the database and
// the libraries are looked for there.
class ProgramDirectory
{
public:
    ProgramDirectory();
    ~ProgramDirectory();
    ProgramDirectory(const ProgramDirectory &) = delete;
    ProgramDirectory &operator=(const ProgramDirectory &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // The database the build puts beside the tests, copied in.
    bool copyInstalledDatabase();
    static QString installedDatabase();

private:
    QTemporaryDir m_dir;
};
