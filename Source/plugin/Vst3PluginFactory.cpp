// The VST3 entry point. The framework's VST3 wrapper makes the factory of the
// audio component and the edit controller; its own GetPluginFactory is built
// under the name below (a compile definition on the wrapper's source in the
// VST3 target, CMakeLists.txt). This factory answers for three classes, in
// this order: the wrapper's two, each handed out behind its front
// (Vst3HostFronts.h), then the "Plugin Compatibility Class" whose object
// tells a host which older plug-ins this one replaces: none, so the answer is
// an empty JSON list.
//
// Built into the VST3 library only. Hosts call the factory on their own
// threads (scanning, loading), never on the audio thread.

#include "plugin/PluginCompatibilityInterface.h"
#include "plugin/Vst3HostFronts.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#pragma GCC diagnostic ignored "-Wextra"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#pragma GCC diagnostic pop

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

// The wrapper's factory, renamed at its build.
extern "C" Steinberg::IPluginFactory* PLUGIN_API MrvWrapperGetPluginFactory();

namespace
{
using namespace Steinberg;

// The class id's first two words are ours; the last two are the
// manufacturer and plug-in codes, as for the wrapper's two classes.
constexpr uint32 compatibilityClassWord1 = 0xABCDEF01;
constexpr uint32 compatibilityClassWord2 = 0xC0DEF00D;

const TUID compatibilityClassId = INLINE_UID (compatibilityClassWord1, compatibilityClassWord2,
                                              JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

// The instrument replaces no other plug-in: the list is empty.
constexpr char compatibilityJson[] = "[]";
constexpr int32 compatibilityJsonBytes = (int32) sizeof (compatibilityJson) - 1;

const PClassInfo2& compatibilityClassInfo()
{
    static const PClassInfo2 info (compatibilityClassId,
                                   PClassInfo::kManyInstances,
                                   Vst3Glue::pluginCompatibilityCategory,
                                   JucePlugin_Name,
                                   0,      // no class flags
                                   "",     // no sub-categories
                                   JucePlugin_Manufacturer,
                                   JucePlugin_VersionString,
                                   kVstVersionString);
    return info;
}

//==============================================================================
class PluginCompatibility final : public Vst3Glue::IPluginCompatibility
{
public:
    tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;

        QUERY_INTERFACE (requested, object, FUnknown::iid, Vst3Glue::IPluginCompatibility)
        QUERY_INTERFACE (requested, object, Vst3Glue::pluginCompatibilityInterfaceId, Vst3Glue::IPluginCompatibility)

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --references;

        if (left == 0)
            delete this;

        return left;
    }

    tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) override
    {
        if (stream == nullptr)
            return kInvalidArgument;

        char text[sizeof (compatibilityJson)];
        std::memcpy (text, compatibilityJson, sizeof (text));

        int32 written = 0;
        const auto result = stream->write (text, compatibilityJsonBytes, &written);

        // A stream that took less than the whole text holds no valid answer.
        return result == kResultOk && written == compatibilityJsonBytes ? kResultOk : kResultFalse;
    }

private:
    std::atomic<uint32> references { 1 };
};

//==============================================================================
// Holds one reference to the wrapper's factory (and its two newer
// interfaces) for its own life.
class MrvPluginFactory final : public IPluginFactory3
{
public:
    explicit MrvPluginFactory (IPluginFactory* wrapperFactory)
        : wrapped (wrapperFactory)
    {
        if (wrapped != nullptr)
        {
            wrapped->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&wrapped2));
            wrapped->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&wrapped3));
        }
    }

    ~MrvPluginFactory()
    {
        for (FUnknown* reference : { static_cast<FUnknown*> (wrapped3), static_cast<FUnknown*> (wrapped2),
                                     static_cast<FUnknown*> (wrapped) })
            if (reference != nullptr)
                reference->release();
    }

    static IPluginFactory* acquire()
    {
        const std::lock_guard<std::mutex> lock (instanceLock);

        if (instance != nullptr)
        {
            instance->references.fetch_add (1);
            return instance;
        }

        instance = new MrvPluginFactory (MrvWrapperGetPluginFactory());
        return instance;
    }

    //==============================================================================
    tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;

        // Only what the wrapper's factory offers as well: the first two
        // classes are answered by it.
        FUnknown* answer = nullptr;

        if (FUnknownPrivate::iidEqual (requested, FUnknown::iid) || FUnknownPrivate::iidEqual (requested, IPluginFactory::iid))
            answer = static_cast<IPluginFactory*> (this);
        else if (FUnknownPrivate::iidEqual (requested, IPluginFactory2::iid) && wrapped2 != nullptr)
            answer = static_cast<IPluginFactory2*> (this);
        else if (FUnknownPrivate::iidEqual (requested, IPluginFactory3::iid) && wrapped3 != nullptr)
            answer = static_cast<IPluginFactory3*> (this);

        *object = answer;

        if (answer == nullptr)
            return kNoInterface;

        addRef();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return references.fetch_add (1) + 1; }

    uint32 PLUGIN_API release() override
    {
        const std::lock_guard<std::mutex> lock (instanceLock);
        const auto left = references.fetch_sub (1) - 1;

        if (left == 0)
        {
            if (instance == this)
                instance = nullptr;

            delete this;
        }

        return left;
    }

    //==============================================================================
    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
    {
        return wrapped != nullptr ? wrapped->getFactoryInfo (info) : kNotInitialized;
    }

    int32 PLUGIN_API countClasses() override
    {
        return wrappedClassCount() + 1;
    }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        if (index < 0)
            return kInvalidArgument;

        if (index < wrappedClassCount())
            return wrapped->getClassInfo (index, info);

        return copyOwnClassInfo (index, info);
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        if (index < 0)
            return kInvalidArgument;

        if (index < wrappedClassCount())
            return wrapped2 != nullptr ? wrapped2->getClassInfo2 (index, info) : kNotImplemented;

        return copyOwnClassInfo (index, info);
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        if (index < 0)
            return kInvalidArgument;

        if (index < wrappedClassCount())
            return wrapped3 != nullptr ? wrapped3->getClassInfoUnicode (index, info) : kNotImplemented;

        if (info == nullptr || index != wrappedClassCount())
            return kInvalidArgument;

        info->fromAscii (compatibilityClassInfo());
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (FIDString classId, FIDString interfaceId, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;

        *object = nullptr;

        if (classId == nullptr || interfaceId == nullptr)
            return kInvalidArgument;

        if (std::string category; frameworkClassCategory (classId, category))
        {
            if (category == kVstComponentControllerClass)
                return createBehindFront<Vst::IEditController> (classId, interfaceId, object, &Vst3Glue::makeEditControllerFront);

            if (category == kVstAudioEffectClass)
                return createBehindFront<Vst::IComponent> (classId, interfaceId, object, &Vst3Glue::makeComponentFront);
        }

        if (! FUnknownPrivate::iidEqual (classId, compatibilityClassId))
            return wrapped != nullptr ? wrapped->createInstance (classId, interfaceId, object) : kNoInterface;

        // The creation reference goes once the host holds its own.
        auto* compatibility = new PluginCompatibility();
        const auto result = compatibility->queryInterface (interfaceId, object);
        compatibility->release();
        return result;
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        Vst3Glue::setFactoryHostContext (context);
        return wrapped3 != nullptr ? wrapped3->setHostContext (context) : kNotImplemented;
    }

private:
    // The category of one of the wrapper's classes (copied into category),
    // or false.
    bool frameworkClassCategory (FIDString classId, std::string& category) const
    {
        for (int32 i = 0; i < wrappedClassCount(); ++i)
        {
            PClassInfo info;

            // Compared bytewise: the SDK's iidEqual reads 8 bytes at a time,
            // and the id inside this record is only 4-byte aligned.
            if (wrapped->getClassInfo (i, &info) == kResultOk && std::memcmp (info.cid, classId, sizeof (TUID)) == 0)
            {
                category = info.category;
                return true;
            }
        }

        return false;
    }

    // The wrapper's object behind its front (Vst3HostFronts.h).
    template <typename Interface>
    using MakeFront = Interface* (*) (Interface*);

    template <typename Interface>
    tresult createBehindFront (FIDString classId, FIDString interfaceId, void** object, MakeFront<Interface> makeFront)
    {
        Interface* made = nullptr;
        const auto created = wrapped->createInstance (classId, Interface::iid, reinterpret_cast<void**> (&made));

        if (created != kResultOk || made == nullptr)
            return created != kResultOk ? created : kNoInterface;

        // The creation reference goes once the host holds its own.
        auto* front = makeFront (made);
        const auto result = front->queryInterface (interfaceId, object);
        front->release();
        return result;
    }

    int32 wrappedClassCount() const
    {
        return wrapped != nullptr ? wrapped->countClasses() : 0;
    }

    // PClassInfo and PClassInfo2 begin alike; each gets as much of ours as
    // it holds.
    template <typename ClassInfo>
    tresult copyOwnClassInfo (int32 index, ClassInfo* info) const
    {
        if (info == nullptr || index != wrappedClassCount())
            return kInvalidArgument;

        static_assert (sizeof (ClassInfo) <= sizeof (PClassInfo2), "a class record larger than ours");
        std::memcpy (static_cast<void*> (info), &compatibilityClassInfo(), sizeof (ClassInfo));
        return kResultOk;
    }

    IPluginFactory* wrapped = nullptr;
    IPluginFactory2* wrapped2 = nullptr;
    IPluginFactory3* wrapped3 = nullptr;
    std::atomic<uint32> references { 1 };

    static inline std::mutex instanceLock;
    static inline MrvPluginFactory* instance = nullptr;
};
}

//==============================================================================
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return MrvPluginFactory::acquire();
}
