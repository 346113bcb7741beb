#pragma once

#include <QString>

// The bus server program, canhub, which lies beside the programs and libraries that use it.
namespace CanHubProgram {

constexpr const char *FileName = "canhub";
// A server started on demand ends this long after its last client has left.
constexpr int IdleExitMs = 3000;

// Empty when it cannot be found.
QString path();
// Starts a server for the port that outlives the caller and needs no waiting for. False, with
// the reason in *why, when the program is missing or cannot start.
bool startDetached(quint16 port, QString *why);

} // namespace CanHubProgram
