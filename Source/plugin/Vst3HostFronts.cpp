#include "plugin/Vst3HostFronts.h"

#include <juce_events/juce_events.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#pragma GCC diagnostic ignored "-Wextra"
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstmessage.h>
#pragma GCC diagnostic pop

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

// The framework's VST3 glue defines the ids of the run loop's interfaces it
// uses itself; the timer's is ours to define.
namespace Steinberg::Linux
{
    DEF_CLASS_IID (ITimerHandler)
}

namespace
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    // How often the host's run loop lets a front send what it keeps.
    constexpr Linux::TimerInterval heldRestartTimerMs = 20;

    // The reference count of a front or handler made here: it goes with its
    // last reference.
    class FrontReferences
    {
    public:
        uint32 add() noexcept { return count.fetch_add (1) + 1; }

        template <typename Front>
        uint32 release (Front* front)
        {
            const auto left = count.fetch_sub (1) - 1;

            if (left == 0)
                delete front; // this count with it: nothing of it is read after

            return left;
        }

    private:
        std::atomic<uint32> count { 1 };
    };

    template <typename Interface>
    IPtr<Interface> queryFrom (FUnknown* object)
    {
        void* found = nullptr;

        if (object == nullptr || object->queryInterface (Interface::iid, &found) != kResultOk)
            return {};

        return owned (static_cast<Interface*> (found));
    }

    // The run loop of the factory's host context (see setFactoryHostContext).
    std::mutex factoryRunLoopLock;
    IPtr<Linux::IRunLoop> factoryRunLoop;

    //==============================================================================
    // What the framework's controller is given as the host's handler: passes
    // every call on, but restart requests only on the host's UI thread and
    // outside restores (see Vst3HostFronts.h); it keeps the others meanwhile.
    //
    // Threads: made, replaced and let go on the host's UI thread; requests
    // come from the framework on any thread.
    class HostThreadHandler final : public IComponentHandler, public Linux::ITimerHandler
    {
    public:
        HostThreadHandler (IComponentHandler* hostHandler, Linux::IRunLoop* hostRunLoop)
            : uiThread (std::this_thread::get_id()), runLoop (hostRunLoop), host (hostHandler)
        {
            if (runLoop)
                runLoop->registerTimer (this, heldRestartTimerMs);
        }

        // Host's UI thread: the controller is done with this handler (replaced,
        // or the controller goes); nothing more reaches the host from here.
        void detach()
        {
            if (runLoop)
            {
                runLoop->unregisterTimer (this);
                runLoop.reset();
            }

            IPtr<IComponentHandler> released;
            IPtr<IAudioProcessor> unlinked;

            const std::lock_guard<std::mutex> lock (stateLock);
            std::swap (released, host);
            std::swap (unlinked, linkedProcessor);
        }

        // Host's UI thread: the component whose latency the host is told of,
        // or none.
        void linkProcessor (IAudioProcessor* processor)
        {
            IPtr<IAudioProcessor> linked (processor);

            if (linked)
                announcedLatency = linked->getLatencySamples();

            const std::lock_guard<std::mutex> lock (stateLock);
            std::swap (linked, linkedProcessor);
        }

        // Host's UI thread, around the host's restores.
        void beginRestore() { ++restoresRunning; }
        void endRestore() { --restoresRunning; }

        // Whatever thread a host call came on: on the host's UI thread outside
        // a restore, what is kept goes to the host now.
        void sendKeptWhereAllowed()
        {
            if (mayCallHostNow())
                sendNow (0);
        }

        //==============================================================================
        tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
        {
            if (object == nullptr)
                return kInvalidArgument;

            QUERY_INTERFACE (requested, object, FUnknown::iid, IComponentHandler)
            QUERY_INTERFACE (requested, object, IComponentHandler::iid, IComponentHandler)
            QUERY_INTERFACE (requested, object, Linux::ITimerHandler::iid, Linux::ITimerHandler)

            // The host's other handler interfaces (dirty state, context menus)
            // are the host's own.
            if (const auto hostHandler = acquireHost())
                return hostHandler->queryInterface (requested, object);

            *object = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override { return references.add(); }
        uint32 PLUGIN_API release() override { return references.release (this); }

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

        // Any thread.
        tresult PLUGIN_API restartComponent (int32 flags) override
        {
            if (mayCallHostNow())
                return sendNow (flags);

            kept.fetch_or (flags);
            askMessageThread();
            return kResultOk;
        }

        // The host's run loop, on its UI thread.
        void PLUGIN_API onTimer() override
        {
            if (restoresRunning.load() == 0)
                sendNow (0);
        }

    private:
        friend class FrontReferences; // deletes it at its last release

        ~HostThreadHandler() { detach(); }

        bool mayCallHostNow() const
        {
            return std::this_thread::get_id() == uiThread && restoresRunning.load() == 0;
        }

        // The plug-in's message thread is the host's UI thread while an open
        // editor runs on the host's event loop: a message there sends what is
        // kept. On its own thread it leaves it kept, for the run loop or the
        // next activation. One message waits at a time.
        void askMessageThread()
        {
            if (messageWaiting.exchange (true))
                return;

            // The message holds a reference of its own, which goes with it
            // whether it runs or is thrown away unrun.
            auto sendKept = [held = HeldReference (*this)]
            {
                held.handler.messageWaiting = false;
                held.handler.sendKeptWhereAllowed();
            };

            const bool posted = juce::MessageManager::callAsync (std::move (sendKept));

            if (! posted)
                messageWaiting = false;
        }

        // Host's UI thread: what is kept, with flags, joined into one request.
        tresult sendNow (int32 flags)
        {
            flags = withLatencyAsItIs (flags | kept.exchange (0));

            if (flags == 0)
                return kResultOk;

            return passOn ([flags] (IComponentHandler& h)
                           { return h.restartComponent (flags); });
        }

        // The host hears of the latency when the one it was told of is not
        // the one it would read now, and then only.
        int32 withLatencyAsItIs (int32 flags)
        {
            IPtr<IAudioProcessor> processor;

            {
                const std::lock_guard<std::mutex> lock (stateLock);
                processor = linkedProcessor.get();
            }

            if (! processor)
                return flags;

            if (const auto latency = processor->getLatencySamples(); latency != announcedLatency)
            {
                announcedLatency = latency;
                return flags | kLatencyChanged;
            }

            return flags & ~kLatencyChanged;
        }

        // One reference to the handler, taken when made and given back when
        // destroyed, for as long as a message waits to run.
        struct HeldReference
        {
            explicit HeldReference (HostThreadHandler& handlerToHold) : handler (handlerToHold) { handler.addRef(); }
            HeldReference (const HeldReference& other) : handler (other.handler) { handler.addRef(); }
            HeldReference& operator= (const HeldReference&) = delete;
            ~HeldReference() { handler.release(); }

            HostThreadHandler& handler;
        };

        // The host's handler, or none.
        IPtr<IComponentHandler> acquireHost()
        {
            const std::lock_guard<std::mutex> lock (stateLock);
            return host;
        }

        template <typename Call>
        tresult passOn (Call&& call)
        {
            const auto hostHandler = acquireHost();
            return hostHandler ? call (*hostHandler.get()) : kResultFalse;
        }

        const std::thread::id uiThread;
        IPtr<Linux::IRunLoop> runLoop; // host's UI thread only

        std::mutex stateLock; // the two below
        IPtr<IComponentHandler> host;
        IPtr<IAudioProcessor> linkedProcessor;

        uint32 announcedLatency = 0; // host's UI thread only
        std::atomic<int> restoresRunning { 0 };
        std::atomic<int32> kept { 0 };
        std::atomic<bool> messageWaiting { false };
        FrontReferences references;
    };

    //==============================================================================
    class EditControllerFront final : public IEditController, public IConnectionPoint
    {
    public:
        explicit EditControllerFront (IEditController* frameworkController)
            : inner (frameworkController), innerPoint (queryFrom<IConnectionPoint> (frameworkController)) {}

        // The framework's own connection point, to which a peer of ours
        // connects directly.
        IConnectionPoint* getInnerPoint() const noexcept { return innerPoint.get(); }

        // Host's UI thread, from the component front while the two are
        // connected: the component whose latency the host is told of.
        void linkProcessor (IAudioProcessor* processor)
        {
            linkedProcessor = processor;

            if (handler != nullptr)
                handler->linkProcessor (processor);
        }

        // Host's UI thread, from the component front: a host call there
        // ended, or a restore there begins or ends.
        void hostCallEnded()
        {
            if (handler != nullptr)
                handler->sendKeptWhereAllowed();
        }

        void beginRestore()
        {
            if (handler != nullptr)
                handler->beginRestore();
        }

        void endRestore()
        {
            if (handler != nullptr)
                handler->endRestore();
        }

        //==============================================================================
        tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
        {
            if (object == nullptr)
                return kInvalidArgument;

            QUERY_INTERFACE (requested, object, FUnknown::iid, IEditController)
            QUERY_INTERFACE (requested, object, IPluginBase::iid, IEditController)
            QUERY_INTERFACE (requested, object, IEditController::iid, IEditController)

            if (innerPoint)
            {
                QUERY_INTERFACE (requested, object, IConnectionPoint::iid, IConnectionPoint)
            }

            // Everything else the framework's controller offers (MIDI mapping,
            // units, channel context) is its own.
            return inner->queryInterface (requested, object);
        }

        uint32 PLUGIN_API addRef() override { return references.add(); }
        uint32 PLUGIN_API release() override { return references.release (this); }

        tresult PLUGIN_API initialize (FUnknown* context) override
        {
            runLoop = queryFrom<Linux::IRunLoop> (context);

            if (! runLoop)
            {
                const std::lock_guard<std::mutex> lock (factoryRunLoopLock);
                runLoop = factoryRunLoop.get();
            }

            return inner->initialize (context);
        }

        tresult PLUGIN_API terminate() override
        {
            const auto result = inner->terminate();
            replaceHandler (nullptr);
            linkedProcessor.reset();
            runLoop.reset();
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
            auto* front = hostHandler != nullptr ? new HostThreadHandler (hostHandler, runLoop.get()) : nullptr;

            if (front != nullptr)
                front->linkProcessor (linkedProcessor.get());

            const auto result = inner->setComponentHandler (front);
            replaceHandler (front);
            return result;
        }

        IPlugView* PLUGIN_API createView (FIDString name) override { return inner->createView (name); }

        //==============================================================================
        // A component front of ours is connected to the framework's component
        // directly; any other connection point as it is.
        tresult PLUGIN_API connect (IConnectionPoint* other) override;
        tresult PLUGIN_API disconnect (IConnectionPoint* other) override;
        tresult PLUGIN_API notify (IMessage* message) override { return innerPoint->notify (message); }

    private:
        friend class FrontReferences; // deletes it at its last release

        ~EditControllerFront()
        {
            replaceHandler (nullptr);
            inner->release();
        }

        struct ScopedRestore
        {
            explicit ScopedRestore (HostThreadHandler* handlerToHold) : held (handlerToHold)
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

            HostThreadHandler* held;
        };

        // Host's UI thread. The controller holds its own reference to the
        // handler it was given; ours goes, and the old one stops reaching the
        // host.
        void replaceHandler (HostThreadHandler* front)
        {
            if (handler != nullptr)
            {
                handler->detach();
                handler->release();
            }

            handler = front;
        }

        IEditController* inner;
        IPtr<IConnectionPoint> innerPoint;
        IPtr<Linux::IRunLoop> runLoop;
        IPtr<IAudioProcessor> linkedProcessor;
        HostThreadHandler* handler = nullptr;
        FrontReferences references;
    };

    //==============================================================================
    class ComponentFront final : public IComponent, public IConnectionPoint
    {
    public:
        explicit ComponentFront (IComponent* frameworkComponent)
            : inner (frameworkComponent),
              innerPoint (queryFrom<IConnectionPoint> (frameworkComponent)),
              innerProcessor (queryFrom<IAudioProcessor> (frameworkComponent)) {}

        IConnectionPoint* getInnerPoint() const noexcept { return innerPoint.get(); }

        //==============================================================================
        tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
        {
            if (object == nullptr)
                return kInvalidArgument;

            QUERY_INTERFACE (requested, object, FUnknown::iid, IComponent)
            QUERY_INTERFACE (requested, object, IPluginBase::iid, IComponent)
            QUERY_INTERFACE (requested, object, IComponent::iid, IComponent)

            if (innerPoint)
            {
                QUERY_INTERFACE (requested, object, IConnectionPoint::iid, IConnectionPoint)
            }

            // The audio processing and everything else the framework's
            // component offers is its own.
            return inner->queryInterface (requested, object);
        }

        uint32 PLUGIN_API addRef() override { return references.add(); }
        uint32 PLUGIN_API release() override { return references.release (this); }

        tresult PLUGIN_API initialize (FUnknown* context) override { return inner->initialize (context); }
        tresult PLUGIN_API terminate() override { return inner->terminate(); }
        tresult PLUGIN_API getControllerClassId (TUID classId) override { return inner->getControllerClassId (classId); }
        tresult PLUGIN_API setIoMode (IoMode mode) override { return inner->setIoMode (mode); }
        int32 PLUGIN_API getBusCount (MediaType type, BusDirection direction) override { return inner->getBusCount (type, direction); }

        tresult PLUGIN_API getBusInfo (MediaType type, BusDirection direction, int32 index, BusInfo& bus) override
        {
            return inner->getBusInfo (type, direction, index, bus);
        }

        tresult PLUGIN_API getRoutingInfo (RoutingInfo& in, RoutingInfo& out) override { return inner->getRoutingInfo (in, out); }

        tresult PLUGIN_API activateBus (MediaType type, BusDirection direction, int32 index, TBool state) override
        {
            return inner->activateBus (type, direction, index, state);
        }

        // The processor is prepared (or released) here, and its latency
        // follows the host's rate: the host hears of it as the call returns.
        tresult PLUGIN_API setActive (TBool state) override
        {
            const auto result = inner->setActive (state);

            if (peer)
                peer->hostCallEnded();

            return result;
        }

        tresult PLUGIN_API setState (IBStream* state) override
        {
            if (peer)
                peer->beginRestore();

            const auto result = inner->setState (state);

            if (peer)
                peer->endRestore();

            return result;
        }

        tresult PLUGIN_API getState (IBStream* state) override { return inner->getState (state); }

        //==============================================================================
        tresult PLUGIN_API connect (IConnectionPoint* other) override
        {
            auto* controller = dynamic_cast<EditControllerFront*> (other);

            if (controller != nullptr)
            {
                unlink();
                peer = controller;
                peer->linkProcessor (innerProcessor.get());
            }

            return innerPoint->connect (controller != nullptr ? controller->getInnerPoint() : other);
        }

        tresult PLUGIN_API disconnect (IConnectionPoint* other) override
        {
            auto* controller = dynamic_cast<EditControllerFront*> (other);

            if (controller != nullptr && controller == peer.get())
                unlink();

            return innerPoint->disconnect (controller != nullptr ? controller->getInnerPoint() : other);
        }

        tresult PLUGIN_API notify (IMessage* message) override { return innerPoint->notify (message); }

    private:
        friend class FrontReferences; // deletes it at its last release

        ~ComponentFront()
        {
            unlink();
            innerProcessor.reset();
            innerPoint.reset();
            inner->release();
        }

        void unlink()
        {
            if (peer)
                peer->linkProcessor (nullptr);

            peer.reset();
        }

        IComponent* inner;
        IPtr<IConnectionPoint> innerPoint;
        IPtr<IAudioProcessor> innerProcessor;
        IPtr<EditControllerFront> peer; // host's UI thread only
        FrontReferences references;
    };

    tresult PLUGIN_API EditControllerFront::connect (IConnectionPoint* other)
    {
        auto* component = dynamic_cast<ComponentFront*> (other);
        return innerPoint->connect (component != nullptr ? component->getInnerPoint() : other);
    }

    tresult PLUGIN_API EditControllerFront::disconnect (IConnectionPoint* other)
    {
        auto* component = dynamic_cast<ComponentFront*> (other);
        return innerPoint->disconnect (component != nullptr ? component->getInnerPoint() : other);
    }
}

Steinberg::Vst::IEditController* Vst3Glue::makeEditControllerFront (Steinberg::Vst::IEditController* frameworkController)
{
    return frameworkController != nullptr ? new EditControllerFront (frameworkController) : nullptr;
}

Steinberg::Vst::IComponent* Vst3Glue::makeComponentFront (Steinberg::Vst::IComponent* frameworkComponent)
{
    return frameworkComponent != nullptr ? new ComponentFront (frameworkComponent) : nullptr;
}

void Vst3Glue::setFactoryHostContext (Steinberg::FUnknown* context)
{
    auto found = queryFrom<Linux::IRunLoop> (context);

    const std::lock_guard<std::mutex> lock (factoryRunLoopLock);
    std::swap (found, factoryRunLoop);
}
