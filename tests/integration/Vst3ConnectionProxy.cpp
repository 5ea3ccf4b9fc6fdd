// Built with -fno-rtti (tests/CMakeLists.txt): see Vst3ConnectionProxy.h.

#include "integration/Vst3ConnectionProxy.h"

#include <atomic>

namespace
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    // Sits between a source connection point and a destination: the source is connected to this
    // object, and each notify it receives is passed on to the destination.
    class ConnectionProxy final : public IConnectionPoint
    {
    public:
        // Holds a reference to the source for its whole life, so the source must be non-null;
        // makeConnectionProxy checks this.
        explicit ConnectionProxy (IConnectionPoint* sourcePoint) : source (sourcePoint) { source->addRef(); }

        tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
        {
            QUERY_INTERFACE (requested, object, FUnknown::iid, IConnectionPoint)
            QUERY_INTERFACE (requested, object, IConnectionPoint::iid, IConnectionPoint)
            *object = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override { return references.fetch_add (1) + 1; }

        uint32 PLUGIN_API release() override
        {
            // fetch_sub returns the old count, so subtracting one gives the count left after this
            // call; the object deletes itself at zero.
            const auto left = references.fetch_sub (1) - 1;

            if (left == 0)
                delete this;

            return left;
        }

        tresult PLUGIN_API connect (IConnectionPoint* other) override
        {
            // Only one destination at a time: a second connect is refused until disconnect clears
            // it.
            if (other == nullptr || destination != nullptr)
                return kInvalidArgument;

            destination = other;
            destination->addRef();

            // If the source refuses the proxy, the destination reference just taken is released so
            // a later connect can try again.
            const auto result = source->connect (this);

            if (result != kResultOk)
                dropDestination();

            return result;
        }

        tresult PLUGIN_API disconnect (IConnectionPoint* other) override
        {
            if (other == nullptr || other != destination)
                return kInvalidArgument;

            // The destination is dropped even when the source's disconnect fails.
            const auto result = source->disconnect (this);
            dropDestination();
            return result;
        }

        tresult PLUGIN_API notify (IMessage* message) override
        {
            // With no destination the message is not delivered and kResultFalse is returned.
            return destination != nullptr ? destination->notify (message) : kResultFalse;
        }

    private:
        // Private, so the object is destroyed only through release.
        ~ConnectionProxy()
        {
            dropDestination();
            source->release();
        }

        void dropDestination()
        {
            if (destination != nullptr)
                destination->release();

            destination = nullptr;
        }

        IConnectionPoint* source;
        IConnectionPoint* destination = nullptr;
        // Starts at one for the reference handed back by makeConnectionProxy.
        std::atomic<uint32> references { 1 };
    };
}

Steinberg::Vst::IConnectionPoint* makeConnectionProxy (Steinberg::Vst::IConnectionPoint* source)
{
    return source != nullptr ? new ConnectionProxy (source) : nullptr;
}
