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
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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

        // A reference, unless the last one has gone already (the front is
        // being destroyed).
        bool addIfAlive() noexcept
        {
            auto current = count.load();

            while (current != 0)
                if (count.compare_exchange_weak (current, current + 1))
                    return true;

            return false;
        }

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

    // The fronts alive in this library, each under a number of its own: a
    // front knows a peer of ours by the id only our fronts answer, or by the
    // number a message of the peer names (see announce). Any thread.
    template <typename Front>
    class LiveFronts
    {
    public:
        int64 add (Front& front)
        {
            const std::lock_guard<std::mutex> lock (listLock);
            fronts.push_back ({ ++lastNumber, &front });
            return lastNumber;
        }

        void remove (const Front& front)
        {
            const std::lock_guard<std::mutex> lock (listLock);
            fronts.erase (std::remove_if (fronts.begin(), fronts.end(), [&front] (const Entry& entry)
                                          { return entry.front == &front; }),
                          fronts.end());
        }

        // The front of that number, with a reference for the caller, or none.
        IPtr<Front> find (int64 number)
        {
            return findWhere ([number] (const Entry& entry)
                              { return entry.number == number; });
        }

        // The front that answered frontId for other, or none: a foreign object
        // (or another library's front) is never taken for one of ours.
        IPtr<Front> find (FUnknown* other, const TUID frontId)
        {
            void* answer = nullptr;

            if (other == nullptr || other->queryInterface (frontId, &answer) != kResultOk || answer == nullptr)
                return {};

            const auto answered = owned (static_cast<FUnknown*> (answer));
            return findWhere ([&answered] (const Entry& entry)
                              { return entry.front->identity() == answered.get(); });
        }

    private:
        struct Entry
        {
            int64 number;
            Front* front;
        };

        template <typename Matches>
        IPtr<Front> findWhere (Matches&& matches)
        {
            const std::lock_guard<std::mutex> lock (listLock);

            for (const auto& entry : fronts)
                if (matches (entry) && entry.front->addReferenceIfAlive())
                    return owned (entry.front);

            return {};
        }

        std::mutex listLock; // the two below
        std::vector<Entry> fronts;
        int64 lastNumber = 0;
    };

    // Behind a host's own connection point (a proxy, as the VST3 SDK's
    // hosting helpers make) a front cannot see its peer: each front tells the
    // other of itself with a message through the point it was connected to,
    // naming its number under the key of its kind. A host may deliver it to
    // the sender too; a front takes only the other kind's.
    constexpr auto pairingMessageId = "MRV-II front";
    constexpr IAttributeList::AttrID componentNumberKey = "component front";
    constexpr IAttributeList::AttrID controllerNumberKey = "controller front";

    // Host's UI thread. A host that makes no messages leaves the fronts
    // unpaired, as it leaves the framework's halves.
    void announce (IConnectionPoint* other, IHostApplication* host, IAttributeList::AttrID key, int64 number)
    {
        if (other == nullptr || host == nullptr)
            return;

        const auto message = owned (allocateMessage (host));
        auto* attributes = message ? message->getAttributes() : nullptr;

        if (attributes == nullptr)
            return;

        message->setMessageID (pairingMessageId);
        attributes->setInt (key, number);
        other->notify (message);
    }

    bool isPairingMessage (IMessage* message)
    {
        const auto* id = message != nullptr ? message->getMessageID() : nullptr;
        return id != nullptr && std::strcmp (id, pairingMessageId) == 0;
    }

    // The number a pairing message names under key, or none.
    std::optional<int64> announcedNumber (IMessage* message, IAttributeList::AttrID key)
    {
        auto* attributes = isPairingMessage (message) ? message->getAttributes() : nullptr;
        int64 number = 0;

        if (attributes == nullptr || attributes->getInt (key, number) != kResultOk)
            return {};

        return number;
    }

    //==============================================================================
    // IUnitInfo of a front, passed to the framework's object behind it; the
    // front offers it only when that object does.
    class UnitInfoPassage : public IUnitInfo
    {
    public:
        int32 PLUGIN_API getUnitCount() override { return units->getUnitCount(); }
        tresult PLUGIN_API getUnitInfo (int32 index, UnitInfo& info) override { return units->getUnitInfo (index, info); }
        int32 PLUGIN_API getProgramListCount() override { return units->getProgramListCount(); }

        tresult PLUGIN_API getProgramListInfo (int32 index, ProgramListInfo& info) override
        {
            return units->getProgramListInfo (index, info);
        }

        tresult PLUGIN_API getProgramName (ProgramListID list, int32 program, String128 name) override
        {
            return units->getProgramName (list, program, name);
        }

        tresult PLUGIN_API getProgramInfo (ProgramListID list, int32 program, Vst::CString attribute, String128 value) override
        {
            return units->getProgramInfo (list, program, attribute, value);
        }

        tresult PLUGIN_API hasProgramPitchNames (ProgramListID list, int32 program) override
        {
            return units->hasProgramPitchNames (list, program);
        }

        tresult PLUGIN_API getProgramPitchName (ProgramListID list, int32 program, int16 pitch, String128 name) override
        {
            return units->getProgramPitchName (list, program, pitch, name);
        }

        UnitID PLUGIN_API getSelectedUnit() override { return units->getSelectedUnit(); }
        tresult PLUGIN_API selectUnit (UnitID unit) override { return units->selectUnit (unit); }

        tresult PLUGIN_API getUnitByBus (MediaType type, BusDirection direction, int32 bus, int32 channel, UnitID& unit) override
        {
            return units->getUnitByBus (type, direction, bus, channel, unit);
        }

        tresult PLUGIN_API setUnitProgramData (int32 listOrUnit, int32 program, IBStream* data) override
        {
            return units->setUnitProgramData (listOrUnit, program, data);
        }

    protected:
        explicit UnitInfoPassage (FUnknown* frameworkObject) : units (queryFrom<IUnitInfo> (frameworkObject)) {}

        IPtr<IUnitInfo> units;
    };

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
    class EditControllerFront;
    class ComponentFront;

    LiveFronts<EditControllerFront> liveControllers;
    LiveFronts<ComponentFront> liveComponents;

    //==============================================================================
    class EditControllerFront final : public IEditController,
                                      public IEditController2,
                                      public IMidiMapping,
                                      public UnitInfoPassage,
                                      public ChannelContext::IInfoListener,
                                      public IConnectionPoint
    {
    public:
        explicit EditControllerFront (IEditController* frameworkController)
            : UnitInfoPassage (frameworkController),
              inner (frameworkController),
              inner2 (queryFrom<IEditController2> (frameworkController)),
              innerMidiMapping (queryFrom<IMidiMapping> (frameworkController)),
              innerInfoListener (queryFrom<ChannelContext::IInfoListener> (frameworkController)),
              innerPoint (queryFrom<IConnectionPoint> (frameworkController)),
              number (liveControllers.add (*this))
        {
        }

        // What queryInterface answers for FUnknown.
        FUnknown* identity() noexcept { return static_cast<IEditController*> (this); }
        bool addReferenceIfAlive() noexcept { return references.addIfAlive(); }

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

        // Host's UI thread, once the fronts are paired. The framework's
        // controller gets its parameters as it pairs with the processor, at
        // their declared defaults, while the processor plays program 0 (or
        // what it holds): it takes the processor's values, as in a restore,
        // before the host can read any. Once: later values reach it as
        // before.
        void takeValuesFrom (IComponent& component)
        {
            if (valuesTaken || inner->getParameterCount() <= 0)
                return;

            MemoryStream state;

            if (component.getState (&state) != kResultOk)
                return;

            state.seek (0, IBStream::kIBSeekSet, nullptr);

            const ScopedRestore restore (handler);
            const auto result = inner->setComponentState (&state);
            valuesTaken = result == kResultOk || result == kNotImplemented;
        }

        //==============================================================================
        tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
        {
            if (object == nullptr)
                return kInvalidArgument;

            QUERY_INTERFACE (requested, object, FUnknown::iid, IEditController)
            QUERY_INTERFACE (requested, object, IPluginBase::iid, IEditController)
            QUERY_INTERFACE (requested, object, IEditController::iid, IEditController)
            QUERY_INTERFACE (requested, object, Vst3Glue::controllerFrontId, IEditController)

            // What else the framework's controller offers, the front offers
            // as its own.
            if (inner2)
            {
                QUERY_INTERFACE (requested, object, IEditController2::iid, IEditController2)
            }

            if (innerMidiMapping)
            {
                QUERY_INTERFACE (requested, object, IMidiMapping::iid, IMidiMapping)
            }

            if (units)
            {
                QUERY_INTERFACE (requested, object, IUnitInfo::iid, IUnitInfo)
            }

            if (innerInfoListener)
            {
                QUERY_INTERFACE (requested, object, ChannelContext::IInfoListener::iid, ChannelContext::IInfoListener)
            }

            if (innerPoint)
            {
                QUERY_INTERFACE (requested, object, IConnectionPoint::iid, IConnectionPoint)
            }

            *object = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override { return references.add(); }
        uint32 PLUGIN_API release() override { return references.release (this); }

        tresult PLUGIN_API initialize (FUnknown* context) override
        {
            hostApplication = queryFrom<IHostApplication> (context);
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
            hostApplication.reset();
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
        tresult PLUGIN_API setKnobMode (KnobMode mode) override { return inner2->setKnobMode (mode); }
        tresult PLUGIN_API openHelp (TBool onlyCheck) override { return inner2->openHelp (onlyCheck); }
        tresult PLUGIN_API openAboutBox (TBool onlyCheck) override { return inner2->openAboutBox (onlyCheck); }

        tresult PLUGIN_API getMidiControllerAssignment (int32 bus, int16 channel, CtrlNumber controller, ParamID& id) override
        {
            return innerMidiMapping->getMidiControllerAssignment (bus, channel, controller, id);
        }

        tresult PLUGIN_API setChannelContextInfos (IAttributeList* list) override
        {
            return innerInfoListener->setChannelContextInfos (list);
        }

        //==============================================================================
        // A component front of ours is connected to the framework's component
        // directly; any other connection point as it is.
        tresult PLUGIN_API connect (IConnectionPoint* other) override;
        tresult PLUGIN_API disconnect (IConnectionPoint* other) override;
        tresult PLUGIN_API notify (IMessage* message) override;

    private:
        friend class FrontReferences; // deletes it at its last release

        ~EditControllerFront()
        {
            liveControllers.remove (*this);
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
        IPtr<IEditController2> inner2;
        IPtr<IMidiMapping> innerMidiMapping;
        IPtr<ChannelContext::IInfoListener> innerInfoListener;
        IPtr<IConnectionPoint> innerPoint;
        IPtr<IHostApplication> hostApplication;
        IPtr<Linux::IRunLoop> runLoop;
        IPtr<IAudioProcessor> linkedProcessor;
        HostThreadHandler* handler = nullptr;
        bool valuesTaken = false; // host's UI thread only
        FrontReferences references;
        const int64 number;
    };

    //==============================================================================
    class ComponentFront final : public IComponent,
                                 public IAudioProcessor,
                                 public UnitInfoPassage,
                                 public IProcessContextRequirements,
                                 public IConnectionPoint
    {
    public:
        explicit ComponentFront (IComponent* frameworkComponent)
            : UnitInfoPassage (frameworkComponent),
              inner (frameworkComponent),
              innerPoint (queryFrom<IConnectionPoint> (frameworkComponent)),
              innerProcessor (queryFrom<IAudioProcessor> (frameworkComponent)),
              innerContextRequirements (queryFrom<IProcessContextRequirements> (frameworkComponent)),
              number (liveComponents.add (*this))
        {
        }

        // What queryInterface answers for FUnknown.
        FUnknown* identity() noexcept { return static_cast<IComponent*> (this); }
        bool addReferenceIfAlive() noexcept { return references.addIfAlive(); }

        IConnectionPoint* getInnerPoint() const noexcept { return innerPoint.get(); }

        // Host's UI thread: the controller front whose host hears of this
        // component's restores and activations; it takes the processor's
        // values as the two are paired.
        void pairWith (EditControllerFront& controller)
        {
            if (peer.get() != &controller)
            {
                unlink();
                peer = &controller;
                peer->linkProcessor (innerProcessor.get());
            }

            controller.takeValuesFrom (*this);
        }

        //==============================================================================
        tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
        {
            if (object == nullptr)
                return kInvalidArgument;

            QUERY_INTERFACE (requested, object, FUnknown::iid, IComponent)
            QUERY_INTERFACE (requested, object, IPluginBase::iid, IComponent)
            QUERY_INTERFACE (requested, object, IComponent::iid, IComponent)
            QUERY_INTERFACE (requested, object, Vst3Glue::componentFrontId, IComponent)

            // What else the framework's component offers (the audio
            // processing first), the front offers as its own.
            if (innerProcessor)
            {
                QUERY_INTERFACE (requested, object, IAudioProcessor::iid, IAudioProcessor)
            }

            if (units)
            {
                QUERY_INTERFACE (requested, object, IUnitInfo::iid, IUnitInfo)
            }

            if (innerContextRequirements)
            {
                QUERY_INTERFACE (requested, object, IProcessContextRequirements::iid, IProcessContextRequirements)
            }

            if (innerPoint)
            {
                QUERY_INTERFACE (requested, object, IConnectionPoint::iid, IConnectionPoint)
            }

            *object = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override { return references.add(); }
        uint32 PLUGIN_API release() override { return references.release (this); }

        tresult PLUGIN_API initialize (FUnknown* context) override
        {
            hostApplication = queryFrom<IHostApplication> (context);
            return inner->initialize (context);
        }

        tresult PLUGIN_API terminate() override
        {
            const auto result = inner->terminate();
            hostApplication.reset();
            return result;
        }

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
        tresult PLUGIN_API setBusArrangements (SpeakerArrangement* inputs, int32 inputCount, SpeakerArrangement* outputs,
                                               int32 outputCount) override
        {
            return innerProcessor->setBusArrangements (inputs, inputCount, outputs, outputCount);
        }

        tresult PLUGIN_API getBusArrangement (BusDirection direction, int32 index, SpeakerArrangement& arrangement) override
        {
            return innerProcessor->getBusArrangement (direction, index, arrangement);
        }

        tresult PLUGIN_API canProcessSampleSize (int32 sampleSize) override { return innerProcessor->canProcessSampleSize (sampleSize); }
        uint32 PLUGIN_API getLatencySamples() override { return innerProcessor->getLatencySamples(); }
        tresult PLUGIN_API setupProcessing (ProcessSetup& setup) override { return innerProcessor->setupProcessing (setup); }
        tresult PLUGIN_API setProcessing (TBool state) override { return innerProcessor->setProcessing (state); }

        // The host's audio thread.
        tresult PLUGIN_API process (ProcessData& data) override { return innerProcessor->process (data); }

        uint32 PLUGIN_API getTailSamples() override { return innerProcessor->getTailSamples(); }

        uint32 PLUGIN_API getProcessContextRequirements() override
        {
            return innerContextRequirements->getProcessContextRequirements();
        }

        //==============================================================================
        // A controller front of ours is connected to the framework's
        // controller directly; any other connection point as it is, and the
        // front tells the controller of itself through it.
        tresult PLUGIN_API connect (IConnectionPoint* other) override
        {
            if (auto controller = liveControllers.find (other, Vst3Glue::controllerFrontId))
            {
                pairWith (*controller);
                return innerPoint->connect (controller->getInnerPoint());
            }

            const auto result = innerPoint->connect (other);
            announce (other, hostApplication.get(), componentNumberKey, number);
            return result;
        }

        // The framework's component lets go of its controller at any
        // disconnect, and the front of its peer.
        tresult PLUGIN_API disconnect (IConnectionPoint* other) override
        {
            unlink();

            const auto controller = liveControllers.find (other, Vst3Glue::controllerFrontId);
            return innerPoint->disconnect (controller ? controller->getInnerPoint() : other);
        }

        tresult PLUGIN_API notify (IMessage* message) override
        {
            if (! isPairingMessage (message))
                return innerPoint->notify (message);

            if (const auto announced = announcedNumber (message, controllerNumberKey))
                if (auto controller = liveControllers.find (*announced))
                    pairWith (*controller);

            return kResultOk;
        }

    private:
        friend class FrontReferences; // deletes it at its last release

        ~ComponentFront()
        {
            liveComponents.remove (*this);
            unlink();
            innerContextRequirements.reset();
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
        IPtr<IProcessContextRequirements> innerContextRequirements;
        IPtr<IHostApplication> hostApplication;
        IPtr<EditControllerFront> peer; // host's UI thread only
        FrontReferences references;
        const int64 number;
    };

    tresult PLUGIN_API EditControllerFront::connect (IConnectionPoint* other)
    {
        // The framework's halves pair as the controller connects (through the
        // host's point, by a message of theirs); the fronts pair after them,
        // so that the controller can take the processor's values at once.
        if (auto component = liveComponents.find (other, Vst3Glue::componentFrontId))
        {
            const auto result = innerPoint->connect (component->getInnerPoint());
            component->pairWith (*this);
            return result;
        }

        const auto result = innerPoint->connect (other);
        announce (other, hostApplication.get(), controllerNumberKey, number);
        return result;
    }

    tresult PLUGIN_API EditControllerFront::disconnect (IConnectionPoint* other)
    {
        const auto component = liveComponents.find (other, Vst3Glue::componentFrontId);
        return innerPoint->disconnect (component ? component->getInnerPoint() : other);
    }

    tresult PLUGIN_API EditControllerFront::notify (IMessage* message)
    {
        if (! isPairingMessage (message))
            return innerPoint->notify (message);

        if (const auto announced = announcedNumber (message, componentNumberKey))
            if (auto component = liveComponents.find (*announced))
                component->pairWith (*this);

        return kResultOk;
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
