// A VST3 module that only the tests build: a host loads it as it loads any
// bundle; it enters the built MRV-II bundle (its path is compiled in) and
// hands out that bundle's factory behind a front that passes every call on.
// The one difference: the edit controller gets the host's component handler
// behind a recorder, which calls the test's observer (Vst3RestartRecorder.h)
// on every restartComponent, on the plug-in's thread, before passing it on.
// Everything else (the component, the audio processing, the controller's
// other interfaces) is the bundle's own object.

#include "integration/Vst3RestartRecorder.h"

#define INIT_CLASS_IID
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#pragma GCC diagnostic ignored "-Wextra"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#pragma GCC diagnostic pop

#include <dlfcn.h>
#include <sys/utsname.h>

#include <atomic>
#include <string>
#include <utility>

// Gives each module entry point a plain C name that stays visible even under hidden default
// visibility, so a host's dlsym, and the test's lookup of the observer setter, find it by that
// name.
#define RECORDER_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    // Atomic because the test sets it from its own thread while restartComponent reads it on
    // whichever thread the plug-in calls from; null means no observer, so the call is only passed
    // on.
    std::atomic<MrvRestartObserver> observer { nullptr };
    // The real bundle's dlopen handle. It is null before ModuleEntry, after a failed dlopen and
    // after ModuleExit, and while it is null bundleFunction returns null for every name.
    void* bundleLibrary = nullptr;

    // Builds <bundle>/Contents/<machine>-linux/MRV-II.so from uname's machine field, for example
    // "aarch64"; if uname fails, "x86_64" is used.
    std::string bundleLibraryPath()
    {
        utsname machine {};
        const std::string architecture = uname (&machine) == 0 ? machine.machine : "x86_64";
        return std::string (MRV_VST3_BUNDLE) + "/Contents/" + architecture + "-linux/MRV-II.so";
    }

    template <typename Function>
    Function bundleFunction (const char* name)
    {
        // Null when the bundle is not loaded or lacks the symbol; every caller treats null as
        // failure.
        return bundleLibrary != nullptr ? reinterpret_cast<Function> (dlsym (bundleLibrary, name)) : nullptr;
    }

    // The plain COM counting every front here uses.
    struct Counting
    {
        // Starts at one, so a new front is already owned by whoever made it, and that owner must
        // hand the reference on or release it.
        std::atomic<uint32> references { 1 };
    };

// fetch_add and fetch_sub return the old count, so adding or subtracting one gives the new count
// (1 to 2 on addRef, 1 to 0 on the last release). The object deletes itself at zero, which is why
// every front's destructor is private.
#define RECORDER_COUNTING                                                        \
    uint32 PLUGIN_API addRef() override { return references.fetch_add (1) + 1; } \
    uint32 PLUGIN_API release() override                                         \
    {                                                                            \
        const auto left = references.fetch_sub (1) - 1;                          \
        if (left == 0)                                                           \
            delete this;                                                         \
        return left;                                                             \
    }

    //==============================================================================
    class RecordingHandler final : public IComponentHandler, private Counting
    {
    public:
        // Keeps its own reference to the host's handler for as long as the recorder lives; the
        // destructor gives it back.
        explicit RecordingHandler (IComponentHandler* hostHandler) : host (hostHandler) { host->addRef(); }

        tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
        {
            // Only FUnknown and IComponentHandler return the recorder. Any other interface comes
            // from the host's handler itself, so calls through that interface do not pass the
            // recorder.
            QUERY_INTERFACE (requested, object, FUnknown::iid, IComponentHandler)
            QUERY_INTERFACE (requested, object, IComponentHandler::iid, IComponentHandler)
            return host->queryInterface (requested, object);
        }

        RECORDER_COUNTING

        tresult PLUGIN_API beginEdit (ParamID id) override { return host->beginEdit (id); }
        tresult PLUGIN_API performEdit (ParamID id, ParamValue value) override { return host->performEdit (id, value); }
        tresult PLUGIN_API endEdit (ParamID id) override { return host->endEdit (id); }

        tresult PLUGIN_API restartComponent (int32 flags) override
        {
            // Loaded once into a local, so a concurrent change of observer cannot turn the tested
            // pointer into a different one before the call. The observer runs first, then the host
            // is told.
            if (auto* observe = observer.load())
                observe (flags);

            return host->restartComponent (flags);
        }

    private:
        // Private so that only release, at a count of zero, can destroy the recorder.
        ~RecordingHandler() { host->release(); }

        IComponentHandler* host;
    };

    //==============================================================================
    class RecordingController final : public IEditController, private Counting
    {
    public:
        // Takes over the reference createInstance returned for the bundle's controller, so there
        // is no addRef here; the destructor's release balances it.
        explicit RecordingController (IEditController* bundleController) : inner (bundleController) {}

        tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
        {
            // Only these three interfaces return the front; any other is answered by the bundle's
            // own controller and leads straight to that object.
            QUERY_INTERFACE (requested, object, FUnknown::iid, IEditController)
            QUERY_INTERFACE (requested, object, IPluginBase::iid, IEditController)
            QUERY_INTERFACE (requested, object, IEditController::iid, IEditController)
            return inner->queryInterface (requested, object);
        }

        RECORDER_COUNTING

        tresult PLUGIN_API initialize (FUnknown* context) override { return inner->initialize (context); }
        tresult PLUGIN_API terminate() override { return inner->terminate(); }
        tresult PLUGIN_API setComponentState (IBStream* state) override { return inner->setComponentState (state); }
        tresult PLUGIN_API setState (IBStream* state) override { return inner->setState (state); }
        tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }
        int32 PLUGIN_API getParameterCount() override { return inner->getParameterCount(); }
        tresult PLUGIN_API getParameterInfo (int32 index, ParameterInfo& info) override { return inner->getParameterInfo (index, info); }

        tresult PLUGIN_API getParamStringByValue (ParamID id, ParamValue value, String128 text) override
        {
            return inner->getParamStringByValue (id, value, text);
        }

        tresult PLUGIN_API getParamValueByString (ParamID id, TChar* text, ParamValue& value) override
        {
            return inner->getParamValueByString (id, text, value);
        }

        ParamValue PLUGIN_API normalizedParamToPlain (ParamID id, ParamValue value) override { return inner->normalizedParamToPlain (id, value); }
        ParamValue PLUGIN_API plainParamToNormalized (ParamID id, ParamValue value) override { return inner->plainParamToNormalized (id, value); }
        ParamValue PLUGIN_API getParamNormalized (ParamID id) override { return inner->getParamNormalized (id); }
        tresult PLUGIN_API setParamNormalized (ParamID id, ParamValue value) override { return inner->setParamNormalized (id, value); }

        tresult PLUGIN_API setComponentHandler (IComponentHandler* hostHandler) override
        {
            // Wraps a non-null host handler in a new recorder holding one reference; a null
            // handler goes through as null.
            auto* recorder = hostHandler != nullptr ? new RecordingHandler (hostHandler) : nullptr;
            const auto result = inner->setComponentHandler (recorder);

            // Drops the reference taken at construction. If the bundle kept the recorder it holds
            // its own reference; otherwise the recorder is deleted here.
            if (recorder != nullptr)
                recorder->release();

            return result;
        }

        IPlugView* PLUGIN_API createView (FIDString name) override { return inner->createView (name); }

    private:
        ~RecordingController() { inner->release(); }

        IEditController* inner;
    };

    //==============================================================================
    class RecordingFactory final : public IPluginFactory3, private Counting
    {
    public:
        explicit RecordingFactory (IPluginFactory* bundleFactory) : inner (bundleFactory)
        {
            // Each interface the bundle's factory offers adds a reference, which the destructor
            // releases; the pointers start null, so a factory that lacks one leaves it null.
            inner->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&inner2));
            inner->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&inner3));
        }

        tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
        {
            QUERY_INTERFACE (requested, object, FUnknown::iid, IPluginFactory)
            QUERY_INTERFACE (requested, object, IPluginFactory::iid, IPluginFactory)

            if (inner2 != nullptr)
            {
                // The newer factory interfaces are offered only when the bundle has them, so a
                // host never reaches getClassInfo2 or the IPluginFactory3 calls with a null inner2
                // or inner3.
                QUERY_INTERFACE (requested, object, IPluginFactory2::iid, IPluginFactory2)
            }

            if (inner3 != nullptr)
            {
                QUERY_INTERFACE (requested, object, IPluginFactory3::iid, IPluginFactory3)
            }

            *object = nullptr;
            // Unknown interfaces are refused here and never asked of the bundle; the output is
            // cleared first, as COM expects.
            return kNoInterface;
        }

        RECORDER_COUNTING

        tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
        int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
        tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return inner->getClassInfo (index, info); }
        tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override { return inner2->getClassInfo2 (index, info); }
        tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override { return inner3->getClassInfoUnicode (index, info); }
        tresult PLUGIN_API setHostContext (FUnknown* context) override { return inner3->setHostContext (context); }

        tresult PLUGIN_API createInstance (FIDString classId, FIDString interfaceId, void** object) override
        {
            // Only requests for IEditController are wrapped; components and every other interface
            // are the bundle's objects unchanged.
            if (! FUnknownPrivate::iidEqual (interfaceId, IEditController::iid))
                return inner->createInstance (classId, interfaceId, object);

            IEditController* controller = nullptr;
            const auto result = inner->createInstance (classId, interfaceId, reinterpret_cast<void**> (&controller));

            *object = result == kResultOk && controller != nullptr ? new RecordingController (controller) : nullptr;
            return result;
        }

    private:
        ~RecordingFactory()
        {
            // Releases in the reverse order of acquisition and skips interfaces the bundle did not
            // give; inner is the reference GetPluginFactory received.
            for (FUnknown* reference : { static_cast<FUnknown*> (inner3), static_cast<FUnknown*> (inner2), static_cast<FUnknown*> (inner) })
                if (reference != nullptr)
                    reference->release();
        }

        IPluginFactory* inner;
        IPluginFactory2* inner2 = nullptr;
        IPluginFactory3* inner3 = nullptr;
    };
}

//==============================================================================
RECORDER_EXPORT void mrvSetRestartObserver (MrvRestartObserver newObserver)
{
    // A plain store into the atomic; it applies from the next restartComponent on any thread.
    observer = newObserver;
}

RECORDER_EXPORT bool ModuleEntry (void*)
{
    // RTLD_LOCAL keeps the bundle's exported names, its own ModuleEntry among them, from mixing
    // with this module's; RTLD_NOW makes unresolved symbols fail here rather than later.
    bundleLibrary = dlopen (bundleLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);

    auto* entry = bundleFunction<bool (*) (void*)> ("ModuleEntry");
    // The bundle's ModuleEntry receives its own handle, not the one the host has for this module;
    // if dlopen failed, the lookup is null and entry fails.
    return entry != nullptr && entry (bundleLibrary);
}

RECORDER_EXPORT bool ModuleExit()
{
    // The bundle cleans up before it is unloaded. dlclose runs whatever ModuleExit returns, and
    // exchange clears the handle, so a second ModuleExit leaves the library alone.
    auto* exit = bundleFunction<bool (*)()> ("ModuleExit");
    const bool result = exit != nullptr && exit();

    if (bundleLibrary != nullptr)
        dlclose (std::exchange (bundleLibrary, nullptr));

    return result;
}

RECORDER_EXPORT IPluginFactory* PLUGIN_API GetPluginFactory()
{
    using GetFactory = IPluginFactory* (*) ();
    auto* getFactory = bundleFunction<GetFactory> ("GetPluginFactory");
    auto* factory = getFactory != nullptr ? getFactory() : nullptr;
    // Each call wraps the factory in a new front that takes over the reference the bundle
    // returned; before ModuleEntry this gives null.
    return factory != nullptr ? new RecordingFactory (factory) : nullptr;
}
