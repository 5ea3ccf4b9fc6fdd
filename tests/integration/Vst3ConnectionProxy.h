#pragma once

// A host's own connection point between a VST3 component and its controller,
// as the VST3 SDK's hosting helpers put one between them: made for one side
// (the source), connected to the other side's point, and passing every
// message on to it. Vst3ConnectionProxy.cpp is built without type
// information (-fno-rtti), as such a host may be: the plug-in cannot ask the
// type system what the proxy is.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#pragma GCC diagnostic ignored "-Wextra"
#include <pluginterfaces/vst/ivstmessage.h>
#pragma GCC diagnostic pop

// The proxy with one reference for the caller. connect (other) connects the
// source to the proxy, disconnect (other) undoes it.
Steinberg::Vst::IConnectionPoint* makeConnectionProxy (Steinberg::Vst::IConnectionPoint* source);
