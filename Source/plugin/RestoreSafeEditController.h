#pragma once

// The edit controller as hosts get it from our VST3 factory: the framework's
// controller behind a thin front that holds back the host calls it would
// make from inside a restore.
//
// The framework's controller asks the host to read every parameter again
// (restartComponent) from inside setComponentState, and it may do so from
// inside setState. A host that holds a lock of its own while it restores a
// state, and takes the same lock when asked to restart, would wait on itself
// there. So while a restore runs, restart requests are kept and handed to
// the host once the restore has returned, from the plug-in's message thread
// (where the framework makes its other restart requests). Every other call
// passes through unchanged, in both directions.
//
// Built into the VST3 library only. Hosts call the controller from their
// message thread; the held-back requests go out from the plug-in's.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#pragma GCC diagnostic ignored "-Wextra"
#include <pluginterfaces/vst/ivsteditcontroller.h>
#pragma GCC diagnostic pop

namespace Vst3Glue
{
    // Takes over the caller's reference to the framework's controller and
    // returns the front with one reference for the caller.
    Steinberg::Vst::IEditController* makeRestoreSafeEditController (Steinberg::Vst::IEditController* frameworkController);
}
