/*
 * Streams an 8-bit RGB PNG through libpng one row at a time. The constructor creates the encoder
 * and writes the header, writeRows packs each band's rows into a three-bytes-per-pixel buffer and
 * hands them to libpng, and finish writes the end of the file. Each libpng call runs inside a
 * helper with its own setjmp point, so a libpng error comes back as false. The writer records it
 * in failed, and every later call then returns false. Encoded bytes go straight to the caller's
 * OutputStream through the write and flush callbacks.
 */
#include "ui/PngBandWriter.h"

#include <png.h>

#include <csetjmp>

namespace
{
// Text on flat backgrounds: a fast zlib level compresses it nearly as well
// as the default and takes a fraction of the time on a tall page.
constexpr int compressionLevel = 3;

// libpng's write callback sends each chunk of encoded bytes to the stream given to
// png_set_write_fn. A refused write raises a libpng error, which jumps back to the setjmp of
// whichever helper is running.
void writeToStream (png_structp png, png_bytep data, png_size_t length)
{
    auto* stream = static_cast<juce::OutputStream*> (png_get_io_ptr (png));

    if (! stream->write (data, length))
        png_error (png, "the stream refused the bytes");
}

void flushStream (png_structp png)
{
    static_cast<juce::OutputStream*> (png_get_io_ptr (png))->flush();
}

// libpng reports errors by jumping back to the last setjmp. Each call into
// it goes through one of these plain functions, which hold nothing that
// needs destroying, so the jump skips no destructor.
bool startImage (png_structp png, png_infop info, juce::OutputStream* stream, int width, int height)
{
    if (setjmp (png_jmpbuf (png)))
        return false;

    png_set_write_fn (png, stream, writeToStream, flushStream);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8, PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level (png, compressionLevel);
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info (png, info);
    return true;
}

bool writeRow (png_structp png, png_bytep row)
{
    if (setjmp (png_jmpbuf (png)))
        return false;

    png_write_row (png, row);
    return true;
}

bool endImage (png_structp png, png_infop info)
{
    if (setjmp (png_jmpbuf (png)))
        return false;

    png_write_end (png, info);
    return true;
}
}

struct PngBandWriter::Encoder
{
    Encoder()
    {
        // With null error handlers libpng keeps its own handling, which jumps to the active
        // setjmp. If creation fails, png and info stay null and the constructor marks the writer
        // failed.
        png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);

        if (png != nullptr)
            info = png_create_info_struct (png);
    }

    ~Encoder()
    {
        // Passes null for info when it was never created.
        png_destroy_write_struct (&png, info != nullptr ? &info : nullptr);
    }

    png_structp png = nullptr;
    png_infop info = nullptr;
};

PngBandWriter::PngBandWriter (juce::OutputStream& destination, int imageWidth, int imageHeight)
    : encoder (std::make_unique<Encoder>()), width (imageWidth), height (imageHeight)
{
    // libpng keeps only a pointer to destination, so the stream must outlive the writer. The row
    // buffer takes three bytes per pixel: a width of 100 needs 300 bytes.
    failed = width <= 0 || height <= 0 || encoder->info == nullptr
          || ! startImage (encoder->png, encoder->info, &destination, width, height);

    if (! failed)
        rowBuffer.malloc ((size_t) width * 3);
}

PngBandWriter::~PngBandWriter() = default;

bool PngBandWriter::writeRows (const juce::Image& band, int numRows)
{
    if (failed || finished)
        return false;

    // Any bad request fails the writer for good. With height 10 and 8 rows written, asking for 3
    // more gives 11 > 10 and sets failed.
    if (numRows < 0 || numRows > band.getHeight() || band.getWidth() < width || rowsWritten + numRows > height)
    {
        failed = true;
        return false;
    }

    // Only the top-left width × numRows of the band is read; any extra columns are ignored.
    const juce::Image::BitmapData pixels (band, 0, 0, width, numRows);

    for (int y = 0; y < numRows && ! failed; ++y)
    {
        auto* out = rowBuffer.get();
        const auto* in = pixels.getLinePointer (y);

        // RGB pixels are read directly; other formats go through getPixelColour, and any alpha is
        // dropped.
        if (pixels.pixelFormat == juce::Image::RGB)
        {
            for (int x = 0; x < width; ++x, in += pixels.pixelStride, out += 3)
            {
                const auto& pixel = *reinterpret_cast<const juce::PixelRGB*> (in);
                out[0] = pixel.getRed();
                out[1] = pixel.getGreen();
                out[2] = pixel.getBlue();
            }
        }
        else
        {
            for (int x = 0; x < width; ++x, out += 3)
            {
                const auto colour = pixels.getPixelColour (x, y);
                out[0] = colour.getRed();
                out[1] = colour.getGreen();
                out[2] = colour.getBlue();
            }
        }

        // The loop stops at the first failed row; rowsWritten counts only rows libpng accepted.
        failed = ! writeRow (encoder->png, rowBuffer.get());

        if (! failed)
            ++rowsWritten;
    }

    return ! failed;
}

bool PngBandWriter::finish()
{
    if (failed || finished || rowsWritten != height)
        return false;

    // Set before ending, so a second call returns false even when endImage failed.
    finished = true;
    return endImage (encoder->png, encoder->info);
}
