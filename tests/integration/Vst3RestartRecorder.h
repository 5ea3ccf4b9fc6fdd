#pragma once

#include <cstdint>

// The recorder module (Vst3RestartRecorder.cpp) stands between a VST3 host
// and the built bundle: a host loads its bundle instead, and it passes every
// call on. On every restartComponent the plug-in makes it first calls the
// observer the test set, on the thread the plug-in called from, with the
// flags. The test looks the setter up in the module (dlsym) and keeps it set
// for the life of the process.
extern "C"
{
    using MrvRestartObserver = void (*) (std::int32_t flags);
    using MrvSetRestartObserver = void (*) (MrvRestartObserver observer);
}

// The setter's exported name.
#define MRV_SET_RESTART_OBSERVER_NAME "mrvSetRestartObserver"
