/*
 * Checks PngBandWriter by feeding it an image in horizontal bands and reading the result back with
 * the framework's PNG decoder. It then checks the cases the writer must refuse: bands that overrun
 * or underfill the declared height, a band narrower than the image, a zero width, and a stream
 * that runs out of room.
 */
#include <gtest/gtest.h>

#include "ui/PngBandWriter.h"

namespace
{
juce::Colour colourAt (int x, int y)
{
    // All colours are opaque, so RGB and ARGB bands hold the same pixel. x * 7 stays below 256 for
    // the 37 columns used, while (x + y) * 3 wraps in the byte cast: (36 + 299) * 3 = 1005 becomes
    // 237.
    return juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y % 251), (juce::uint8) ((x + y) * 3), (juce::uint8) 255);
}

// A stream that takes only so many bytes, like a full disk.
struct ShortStream : public juce::OutputStream
{
    explicit ShortStream (size_t bytesOfRoom) : room (bytesOfRoom) {}

    // Refuses a whole write that does not fit instead of writing part of it, so the failure shows
    // at the first chunk that overruns the room.
    bool write (const void*, size_t numBytes) override
    {
        if (numBytes > room)
            return false;

        room -= numBytes;
        written += numBytes;
        return true;
    }

    void flush() override {}
    bool setPosition (juce::int64) override      { return false; }
    juce::int64 getPosition() override           { return (juce::int64) written; }

    size_t room, written = 0;
};
}

TEST (PngBandWriter, BandsMakeOneImageRowForRow)
{
    constexpr int width = 37, height = 300, bandRows = 64;
    juce::MemoryOutputStream png;
    PngBandWriter writer (png, width, height);

    // Bands wider than the image and of both pixel formats.
    for (int top = 0; top < height; top += bandRows)
    {
        // Bands alternate by index: tops 0, 128 and 256 are RGB, and tops 64 and 192 are ARGB.
        const auto format = (top / bandRows) % 2 == 0 ? juce::Image::RGB : juce::Image::ARGB;
        juce::Image band (format, width + 5, bandRows, true, juce::SoftwareImageType());

        for (int y = 0; y < bandRows; ++y)
            for (int x = 0; x < width; ++x)
                band.setPixelAt (x, y, colourAt (x, top + y));

        // The last band starts at 256, so only jmin (64, 44) = 44 of its rows are handed over. The
        // five extra columns of every band must be ignored.
        ASSERT_TRUE (writer.writeRows (band, juce::jmin (bandRows, height - top)));
    }

    ASSERT_TRUE (writer.finish());

    const auto image = juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
    ASSERT_EQ (image.getWidth(), width);
    ASSERT_EQ (image.getHeight(), height);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), colourAt (x, y)) << x << ", " << y;
}

TEST (PngBandWriter, RefusesRowsThatDoNotFitAndReportsAStreamThatFails)
{
    juce::Image band (juce::Image::RGB, 10, 10, true, juce::SoftwareImageType());

    {
        juce::MemoryOutputStream png;
        PngBandWriter writer (png, 10, 15);
        EXPECT_TRUE (writer.writeRows (band, 10));
        EXPECT_FALSE (writer.finish()) << "five rows are missing";
        EXPECT_FALSE (writer.writeRows (band, 10)) << "more rows than the image has";
    }

    {
        juce::MemoryOutputStream png;
        PngBandWriter narrow (png, 20, 10);
        EXPECT_FALSE (narrow.writeRows (band, 10)) << "a band narrower than the image";
        PngBandWriter empty (png, 0, 10);
        EXPECT_FALSE (empty.writeRows (band, 1));
    }

    ShortStream full (40);
    PngBandWriter writer (full, 10, 10);
    const bool rowsWritten = writer.writeRows (band, 10);
    // The failure may come from writeRows or from finish. finish is only called when the rows went
    // through.
    EXPECT_FALSE (rowsWritten && writer.finish());
}
