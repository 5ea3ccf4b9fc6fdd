#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

// Writes one PNG image (8-bit RGB, no alpha) a band of rows at a time, so
// that a very tall picture, such as the whole manual drawn as one page, is
// never held in memory whole: only the band being drawn and the compressed
// bytes written so far. The framework's own writer needs the whole image.
//
// Rows must come in order, top to bottom; the picture is complete once
// finish() returns true. Any thread, one writer per thread at a time.
class PngBandWriter
{
public:
    PngBandWriter (juce::OutputStream& destination, int width, int height);
    ~PngBandWriter();

    // The first numRows rows of band (which is at least width wide) follow
    // the rows written so far. False once anything failed (a bad size, too
    // many rows, the stream refusing bytes); later calls then do nothing.
    bool writeRows (const juce::Image& band, int numRows);

    // Ends the image: true when exactly height rows were written and every
    // byte reached the stream.
    bool finish();

    int getRowsWritten() const noexcept   { return rowsWritten; }

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder;
    juce::HeapBlock<juce::uint8> rowBuffer;
    int width = 0, height = 0, rowsWritten = 0;
    bool failed = false, finished = false;

    JUCE_DECLARE_NON_COPYABLE (PngBandWriter)
};
