#include "plugin/RestoreSafeEditController.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>

namespace
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    //==============================================================================
    // What the framework's controller is given as the host's handler: passes
    // every call on, but keeps restart requests made while a restore runs and
    // sends them, joined, once it has returned.
    class RestoreSafeHandler final : public IComponentHandler
    {
    public:
        explicit RestoreSafeHandler (IComponentHandler* hostHandler) : host (hostHandler)
        {
            if (host != nullptr)
                host->addRef();
        }

        // Host's thread: the controller is done with this handler (replaced, or
        // the controller goes); nothing more reaches the host from here.
        void detach()
        {
            IComponentHandler* released = nullptr;

            {
                const std::lock_guard<std::mutex> lock (hostLock);
                std::swap (released, host);
            }

            if (released != nullptr)
                released->release();
        }

        // Host's thread, around the framework's restore calls.
        void beginRestore() { ++restoresRunning; }
        void endRestore() { --restoresRunning; }

        //==============================================================================
        tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
        {
            if (object == nullptr)
                return kInvalidArgument;

            QUERY_INTERFACE (requested, object, FUnknown::iid, IComponentHandler)
            QUERY_INTERFACE (requested, object, IComponentHandler::iid, IComponentHandler)

            // The host's other handler interfaces (dirty state, context menus)
            // are the host's own.
            if (auto hostHandler = acquireHost())
            {
                const auto result = hostHandler->queryInterface (requested, object);
                hostHandler->release();
                return result;
            }

            *object = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override { return references.fetch_add (1) + 1; }

        uint32 PLUGIN_API release() override
        {
            const auto left = references.fetch_sub (1) - 1;

            if (left == 0)
            {
                detach();
                delete this;
            }

            return left;
        }

        tresult PLUGIN_API beginEdit (ParamID id) override
        {
            return passOn ([id] (IComponentHandler& h)
                           { return h.beginEdit (id); });
        }

        tresult PLUGIN_API performEdit (ParamID id, ParamValue value) override
        {
            return passOn ([id, value] (IComponentHandler& h)
                           { return h.performEdit (id, value); });
        }

        tresult PLUGIN_API endEdit (ParamID id) override
        {
            return passOn ([id] (IComponentHandler& h)
                           { return h.endEdit (id); });
        }

        tresult PLUGIN_API restartComponent (int32 flags) override
        {
            if (restoresRunning.load() == 0)
                return passOnRestart (flags);

            // Joined with any request still waiting; one message sends them all.
            if (heldFlags.fetch_or (flags) == 0)
            {
                // The message holds a reference of its own, which goes with
                // it whether it runs or is thrown away unrun.
                const bool posted = juce::MessageManager::callAsync ([held = HeldReference (*this)]
                                                                     { held.handler.passOnHeldRestarts(); });

                // With no message thread to run it (the plug-in's is stopping,
                // or gone), what was held is dropped: a request that waited
                // for a message that never comes would swallow every later one.
                if (! posted)
                    heldFlags.exchange (0);
            }

            return kResultOk;
        }

    private:
        ~RestoreSafeHandler() = default;

        // One reference to the handler, taken when made and given back when
        // destroyed, for as long as a message waits to run.
        struct HeldReference
        {
            explicit HeldReference (RestoreSafeHandler& handlerToHold) : handler (handlerToHold) { handler.addRef(); }
            HeldReference (const HeldReference& other) : handler (other.handler) { handler.addRef(); }
            HeldReference& operator= (const HeldReference&) = delete;
            ~HeldReference() { handler.release(); }

            RestoreSafeHandler& handler;
        };

        // The plug-in's message thread: everything held since the message was posted.
        void passOnHeldRestarts()
        {
            if (const auto flags = heldFlags.exchange (0); flags != 0)
                passOnRestart (flags);
        }

        tresult passOnRestart (int32 flags)
        {
            return passOn ([flags] (IComponentHandler& h)
                           { return h.restartComponent (flags); });
        }

        // The host's handler with a reference of the caller's, or none.
        IComponentHandler* acquireHost()
        {
            const std::lock_guard<std::mutex> lock (hostLock);

            if (host != nullptr)
                host->addRef();

            return host;
        }

        template <typename Call>
        tresult passOn (Call&& call)
        {
            auto* hostHandler = acquireHost();

            if (hostHandler == nullptr)
                return kResultFalse;

            const auto result = call (*hostHandler);
            hostHandler->release();
            return result;
        }

        std::mutex hostLock;
        IComponentHandler* host = nullptr;
        std::atomic<int> restoresRunning { 0 };
        std::atomic<int32> heldFlags { 0 };
        std::atomic<uint32> references { 1 };
    };

    //==============================================================================
    class RestoreSafeEditController final : public IEditController
    {
    public:
        explicit RestoreSafeEditController (IEditController* frameworkController) : inner (frameworkController) {}

        tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
        {
            if (object == nullptr)
                return kInvalidArgument;

            QUERY_INTERFACE (requested, object, FUnknown::iid, IEditController)
            QUERY_INTERFACE (requested, object, IPluginBase::iid, IEditController)
            QUERY_INTERFACE (requested, object, IEditController::iid, IEditController)

            // Everything else the framework's controller offers (connection to
            // the component, MIDI mapping, units, channel context) is its own.
            return inner->queryInterface (requested, object);
        }

        uint32 PLUGIN_API addRef() override { return references.fetch_add (1) + 1; }

        uint32 PLUGIN_API release() override
        {
            const auto left = references.fetch_sub (1) - 1;

            if (left == 0)
                delete this;

            return left;
        }

        tresult PLUGIN_API initialize (FUnknown* context) override { return inner->initialize (context); }

        tresult PLUGIN_API terminate() override
        {
            const auto result = inner->terminate();
            replaceHandler (nullptr);
            return result;
        }

        tresult PLUGIN_API setComponentState (IBStream* state) override
        {
            const ScopedRestore restore (handler);
            return inner->setComponentState (state);
        }

        tresult PLUGIN_API setState (IBStream* state) override
        {
            const ScopedRestore restore (handler);
            return inner->setState (state);
        }

        tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }
        int32 PLUGIN_API getParameterCount() override { return inner->getParameterCount(); }

        tresult PLUGIN_API getParameterInfo (int32 index, ParameterInfo& info) override
        {
            return inner->getParameterInfo (index, info);
        }

        tresult PLUGIN_API getParamStringByValue (ParamID id, ParamValue value, String128 text) override
        {
            return inner->getParamStringByValue (id, value, text);
        }

        tresult PLUGIN_API getParamValueByString (ParamID id, TChar* text, ParamValue& value) override
        {
            return inner->getParamValueByString (id, text, value);
        }

        ParamValue PLUGIN_API normalizedParamToPlain (ParamID id, ParamValue value) override
        {
            return inner->normalizedParamToPlain (id, value);
        }

        ParamValue PLUGIN_API plainParamToNormalized (ParamID id, ParamValue value) override
        {
            return inner->plainParamToNormalized (id, value);
        }

        ParamValue PLUGIN_API getParamNormalized (ParamID id) override { return inner->getParamNormalized (id); }

        tresult PLUGIN_API setParamNormalized (ParamID id, ParamValue value) override
        {
            return inner->setParamNormalized (id, value);
        }

        tresult PLUGIN_API setComponentHandler (IComponentHandler* hostHandler) override
        {
            auto* front = hostHandler != nullptr ? new RestoreSafeHandler (hostHandler) : nullptr;
            const auto result = inner->setComponentHandler (front);
            replaceHandler (front);
            return result;
        }

        IPlugView* PLUGIN_API createView (FIDString name) override { return inner->createView (name); }

    private:
        ~RestoreSafeEditController()
        {
            replaceHandler (nullptr);
            inner->release();
        }

        struct ScopedRestore
        {
            explicit ScopedRestore (RestoreSafeHandler* handlerToHold) : held (handlerToHold)
            {
                if (held != nullptr)
                {
                    held->addRef();
                    held->beginRestore();
                }
            }

            ~ScopedRestore()
            {
                if (held != nullptr)
                {
                    held->endRestore();
                    held->release();
                }
            }

            RestoreSafeHandler* held;
        };

        // Host's thread. The controller holds its own reference to the handler
        // it was given; ours goes, and the old one stops reaching the host.
        void replaceHandler (RestoreSafeHandler* front)
        {
            if (handler != nullptr)
            {
                handler->detach();
                handler->release();
            }

            handler = front;
        }

        IEditController* inner;
        RestoreSafeHandler* handler = nullptr;
        std::atomic<uint32> references { 1 };
    };
}

Steinberg::Vst::IEditController* Vst3Glue::makeRestoreSafeEditController (Steinberg::Vst::IEditController* frameworkController)
{
    return frameworkController != nullptr ? new RestoreSafeEditController (frameworkController) : nullptr;
}
