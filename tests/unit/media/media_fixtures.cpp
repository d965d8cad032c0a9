/*
 * Writes media files for the tests and reads image sizes back. pattern makes a gradient image that
 * writeImage saves in any Qt format. writeJpegWithExifOrientation saves that image as JPEG and
 * splices an EXIF orientation segment in after the start marker. writeSvg writes a fixed drawing
 * of a given size. writeVideo encodes a short moving pattern to MP4 through FFmpeg, preferring
 * libx264 and falling back to the MPEG-4 encoder, and returns the encoder's name. Every writer
 * reports failure instead of throwing.
 */
#include "unit/media/media_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace media_fixtures {

namespace {

// Red rises along x and green along y, with blue fixed, so rotations and crops show. For a width
// of 100, x = 50 gives red 127.
QImage pattern(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // For Format_RGB32 each scan line is an array of QRgb, so the cast is exact.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), 128);
        }
    }
    return image;
}

// APP1 "Exif" segment with a big-endian TIFF header and one IFD entry: Orientation.
QByteArray exifSegment(int orientation) {
    QByteArray tiff;
    tiff.append("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff.append("\x00\x01", 2);          // one entry
    tiff.append("\x01\x12\x00\x03", 4);  // tag 0x0112, type SHORT
    tiff.append("\x00\x00\x00\x01", 4);  // count 1
    // The SHORT value sits in the first two bytes of the four-byte value field, big-endian, so
    // orientation must fit in one byte.
    tiff.append(char(0)).append(char(orientation)).append("\x00\x00", 2);
    tiff.append("\x00\x00\x00\x00", 4);  // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    // A JPEG segment length counts its own two length bytes but not the marker. Here the 26-byte
    // TIFF block plus the 6-byte header gives 32, so the length is 34.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    // The high byte comes before the low byte.
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return segment + payload;
}

}  // namespace

// False when the file can't be opened or not every byte was written. Truncate drops any older
// content.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

bool writeJpegWithExifOrientation(const QString& path, QSize stored, int orientation) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded in memory so the segment can be inserted before anything reaches disk.
    if (!pattern(stored).save(&buffer, "JPEG", 85)) {
        return false;
    }
    // Right after SOI (FF D8).
    return writeBytes(path, jpeg.left(2) + exifSegment(orientation) + jpeg.mid(2));
}

bool writeImage(const QString& path, QSize size, const char* format) {
    QImageWriter writer(path, format);
    return writer.write(pattern(size));
}

bool writeSvg(const QString& path, QSize size) {
    const QString svg = QStringLiteral(
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                            "<rect width=\"100%\" height=\"100%\" fill=\"#3366cc\"/>"
                            "<circle cx=\"50%\" cy=\"50%\" r=\"20%\" fill=\"#ffcc00\"/></svg>")
                            .arg(size.width())
                            .arg(size.height());
    return writeBytes(path, svg.toUtf8());
}

// Auto-transform applies the EXIF orientation, so a rotated JPEG reports its displayed size, with
// width and height swapped for a quarter turn.
QSize imageSize(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read().size();
}

std::optional<QString> writeVideo(const QString& path, QSize size, int durationMs) {
    const QByteArray nativePath = QFile::encodeName(path);
    AVFormatContext* output = nullptr;
    // The muxer is chosen by the "mp4" name, whatever the path's extension.
    if (avformat_alloc_output_context2(&output, nullptr, "mp4", nativePath.constData()) < 0) {
        return std::nullopt;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    }
    // Each allocation is attempted regardless, and any null one leaves ok false. The frees at the
    // end run on every path.
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVStream* stream = output ? avformat_new_stream(output, nullptr) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = encoder && stream && frame && packet;
    if (ok) {
        encoder->width = size.width();
        encoder->height = size.height();
        // 25 frames per second, with each frame's pts counted in frames.
        encoder->time_base = {1, 25};
        encoder->framerate = {25, 1};
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->gop_size = 12;
        encoder->thread_count = 1;
        // MP4 wants codec headers in the container, so the encoder must emit them globally.
        if (output->oformat->flags & AVFMT_GLOBALHEADER) {
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (codec->id == AV_CODEC_ID_H264) {
            // The fastest preset keeps test runs short, and only libx264 understands it.
            av_opt_set(encoder->priv_data, "preset", "ultrafast", 0);
        }
        ok = avcodec_open2(encoder, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
    }
    if (ok) {
        // The muxer may replace the stream time base when writing the header, which is why drain
        // rescales every packet.
        stream->time_base = encoder->time_base;
        ok = avio_open(&output->pb, nativePath.constData(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(output, nullptr) >= 0;
    }
    if (ok) {
        frame->format = encoder->pix_fmt;
        frame->width = encoder->width;
        frame->height = encoder->height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    // Pulls every packet the encoder has ready, retimes it to the stream and hands it to the
    // interleaving muxer.
    auto drain = [&]() {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(output, packet);
        }
    };
    // Whole frames at 25 per second, at least one. 1000 ms gives 25, while 30 ms gives 0 and is
    // raised to 1.
    const int frames = std::max(1, durationMs * 25 / 1000);
    for (int i = 0; ok && i < frames; ++i) {
        // The encoder may still hold the previous buffer, so the frame must be made writable
        // before it is drawn again.
        ok = av_frame_make_writable(frame) >= 0;
        for (int y = 0; ok && y < frame->height; ++y) {
            for (int x = 0; x < frame->width; ++x) {
                // The luma plane is a diagonal ramp shifted by the frame index, wrapping at 256,
                // so each frame differs.
                frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + i * 3);
            }
        }
        // In YUV 4:2:0 the two chroma planes are half the width and height.
        for (int y = 0; ok && y < frame->height / 2; ++y) {
            for (int x = 0; x < frame->width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = uint8_t(128 + y + i * 2);
                frame->data[2][y * frame->linesize[2] + x] = uint8_t(64 + x + i * 5);
            }
        }
        frame->pts = i;
        ok = ok && avcodec_send_frame(encoder, frame) >= 0;
        drain();
    }
    if (ok) {
        // A null frame flushes the encoder, and the final drain writes what it held back before
        // the trailer.
        avcodec_send_frame(encoder, nullptr);
        drain();
        ok = av_write_trailer(output) >= 0;
    }
    // The name is copied before the codec context is freed.
    const QString codecName = codec ? QString::fromUtf8(codec->name) : QString();
    // The file is closed only when avio_open succeeded.
    if (output && output->pb) {
        avio_closep(&output->pb);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avformat_free_context(output);
    return ok ? std::optional<QString>(codecName) : std::nullopt;
}

}  // namespace media_fixtures
