#pragma once

// The component and the edit controller as hosts get them from our VST3
// factory: the framework's, each behind a thin front, so that the host is
// asked to restart (restartComponent) only where VST3 allows it.
//
// A host takes restartComponent on its UI thread only, and never from inside
// a state restore: a host that holds a lock of its own while it restores, and
// takes it again when asked to restart, would wait on itself. On Linux the
// framework's controller makes its requests on the plug-in's own message
// thread, which is a thread of its own (the host's UI thread only while an
// open editor runs on the host's event loop), and, from inside
// setComponentState, on the host's. So the front sends a request at once only
// when it comes on the host's UI thread outside a restore, and otherwise
// keeps it and sends it, joined with any others, on the host's UI thread:
// - on a timer of the host's run loop, when the host offers one (the VST3
//   SDK asks Linux hosts to, through the factory's or the plug-in's context);
// - on the plug-in's message thread, while that is the host's UI thread;
// - as the host's call to activate or deactivate the component returns (for
//   hosts that offer no run loop).
// The latency is the processor's, which changes as it is prepared (inside the
// host's setActive): the host is told when the latency it was last told is
// no longer the one it would read, once, as the activation returns; a request
// of the framework's for a latency the host was told already goes.
//
// The framework's controller starts from the parameters' declared defaults
// and learns the processor's values (program 0 at first) only in a restore:
// as the two halves are paired, the controller front hands it the
// component's state, so that a host reads the values that play from the
// moment it can read any.
//
// A front is one object: every interface it offers is its own and answers
// every other (FUnknown included) with the same front; the framework's
// objects stay behind it. The two fronts find each other when the host
// connects them directly (by the ids below, which only our fronts answer)
// and through a connection point of the host's own (by a message each sends
// the other), never by the type of a host's object.
//
// Every other call passes through unchanged, in both directions. Built into
// the VST3 library only. Hosts call the fronts from their UI thread, and
// process() (which passes straight to the framework) from their audio thread.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#pragma GCC diagnostic ignored "-Wextra"
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#pragma GCC diagnostic pop

namespace Vst3Glue
{
    // What our component and controller fronts answer, with themselves, and
    // nothing else does.
    inline const Steinberg::TUID componentFrontId = INLINE_UID (0x92E5CD57, 0xC3584ABF, 0x84228BA8, 0x9EAF6D4F);
    inline const Steinberg::TUID controllerFrontId = INLINE_UID (0x1A59FECC, 0x69A54874, 0xB2542796, 0xE5EFF28F);

    // Each takes over the caller's reference to the framework's object and
    // returns the front with one reference for the caller.
    Steinberg::Vst::IEditController* makeEditControllerFront (Steinberg::Vst::IEditController* frameworkController);
    Steinberg::Vst::IComponent* makeComponentFront (Steinberg::Vst::IComponent* frameworkComponent);

    // The context the host gave the factory: its run loop, when it offers
    // one, serves the controllers whose own context offers none.
    void setFactoryHostContext (Steinberg::FUnknown* context);
}
