#pragma once

#include "core/graph/graph.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace qm::app {

// Whether this client is the system's mail program, the one that opens mailto links from other programs. The
// desktop layer implements it per system; the settings screen only asks and acts.
class DefaultMailProgram {
public:
    virtual ~DefaultMailProgram() = default;

    // Whether mailto links open this client now.
    virtual QCoro::Task<bool> isDefault() = 0;
    // Makes this client the mail program. Where the system keeps that choice to the user (Windows), registers
    // the client and opens the system's page where the user picks it.
    virtual QCoro::Task<> makeDefault() = 0;
    // Undoes makeDefault: the program chosen before opens mailto links again (where the system lets the
    // client know it), or the client's registration is gone.
    virtual QCoro::Task<> undo() = 0;
    // Whether the user finishes the choice in the system's own settings.
    virtual bool systemChooses() const = 0;
};

// None here (this layer has no desktop): the application sets the system's, tests a stand-in. Without one the
// settings offer no such entry.
extern const graph::StateCell<std::shared_ptr<DefaultMailProgram>> defaultMailProgramProvider;

}  // namespace qm::app
