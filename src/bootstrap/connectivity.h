#pragma once

#include <QList>

#include <QCoro/QCoroTask>

#include "bootstrap/orvel_bootstrap.h"

// The current connection kinds from the system's network information; throws when the system
// offers none.
QCoro::Task<QList<ConnectionKind>> currentConnectionKinds();
