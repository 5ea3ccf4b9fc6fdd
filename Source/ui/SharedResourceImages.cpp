/*
 * Keeps one decoded image per distinct run of resource bytes for the whole process. They live in a
 * singleton map keyed by a 64-bit FNV-1a hash of the bytes together with their length. get hashes
 * the bytes and returns the held image on a hit; otherwise it decodes the bytes and stores the
 * result. The count and pixel-byte queries only look at an instance that already exists and report
 * zero otherwise.
 */
#include "ui/SharedResourceImages.h"

#include <juce_events/juce_events.h>

#include <map>
#include <utility>

namespace
{
// FNV-1a over every byte: a layout's artwork is well under a megabyte, so a
// whole editor's lookups cost about a millisecond.
juce::uint64 contentHash (const void* data, int sizeInBytes) noexcept
{
    auto hash = (juce::uint64) 0xcbf29ce484222325ull;
    auto* bytes = static_cast<const juce::uint8*> (data);

    for (int i = 0; i < sizeInBytes; ++i)
        hash = (hash ^ bytes[i]) * (juce::uint64) 0x100000001b3ull;

    return hash;
}

class HeldImages : private juce::DeletedAtShutdown
{
public:
    // Clearing the instance makes getInstanceWithoutCreating return null after shutdown deletes
    // the holder.
    ~HeldImages() override { clearSingletonInstance(); }

    juce::Image get (const void* data, int sizeInBytes)
    {
        // The hash is computed before locking, so only the map access is serialised.
        const auto key = std::make_pair (contentHash (data, sizeInBytes), sizeInBytes);
        const juce::ScopedLock lock (mutex);

        auto found = images.find (key);

        if (found != images.end())
            return found->second;

        auto image = juce::ImageFileFormat::loadFrom (data, (size_t) sizeInBytes);

        // Bytes that fail to decode are not stored, so each later get decodes them again and
        // returns an invalid image.
        if (image.isValid())
            images.emplace (key, image);

        return image;
    }

    int size() const
    {
        const juce::ScopedLock lock (mutex);
        return (int) images.size();
    }

    size_t pixelBytes() const
    {
        const juce::ScopedLock lock (mutex);
        size_t total = 0;

        for (auto& held : images)
            total += (size_t) held.second.getWidth() * (size_t) held.second.getHeight()
                   * (size_t) (held.second.getFormat() == juce::Image::SingleChannel ? 1 : 4);

        return total;
    }

    JUCE_DECLARE_SINGLETON (HeldImages, false)

private:
    juce::CriticalSection mutex;
    std::map<std::pair<juce::uint64, int>, juce::Image> images;
};

JUCE_IMPLEMENT_SINGLETON (HeldImages)
}

juce::Image SharedResourceImages::get (const void* data, int sizeInBytes)
{
    // Null or empty data returns an invalid image without creating the holder.
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    return HeldImages::getInstance()->get (data, sizeInBytes);
}

int SharedResourceImages::getNumHeld()
{
    auto* held = HeldImages::getInstanceWithoutCreating();
    return held != nullptr ? held->size() : 0;
}

size_t SharedResourceImages::getHeldPixelBytes()
{
    auto* held = HeldImages::getInstanceWithoutCreating();
    return held != nullptr ? held->pixelBytes() : 0;
}
