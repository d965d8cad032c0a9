// The FFmpeg side of video thumbnails, built as a module that the app loads on first use.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSize>

#include <algorithm>
#include <memory>
#include <type_traits>

#include "common/error/result.h"
#include "media/video_frames/video_frame_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// JPEG bytes (empty when there is no frame at the time asked), or what failed.
using FrameResult = Result<QByteArray, QString>;

// Bound on frames decoded after a seek, so a broken index cannot stall a worker.
constexpr int kMaxDecodedFrames = 600;

// Converts FFmpeg's UTF-8 message for an error code, written into a zeroed buffer of the library's
// maximum size.
QString avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// unique_ptr deleters, so every early return in extractFrame frees what it allocated; the free
// functions take the address of the local copy.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerCloser {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// Fits the frame into width x height and keeps its display shape: the sample aspect ratio rescales
// the width, and the smaller of the two scale factors is used. For 720x480 with ratio 32/27 into
// 320x320, the display width is 853.3 and the scale is min(0.375, 0.667) = 0.375, which gives
// 320x180. Each side is rounded and kept at least 1.
QSize fitInto(int sourceWidth, int sourceHeight, AVRational aspect, int width, int height) {
    double displayWidth = sourceWidth;
    if (aspect.num > 0 && aspect.den > 0) {
        displayWidth = sourceWidth * av_q2d(aspect);
    }
    const double scale = std::min(width / displayWidth, double(height) / sourceHeight);
    return {std::max(1, int(displayWidth * scale + 0.5)),
            std::max(1, int(sourceHeight * scale + 0.5))};
}

// Scales and converts the frame to RGB24 straight into a QImage, then encodes it as JPEG in
// memory; the stride is the image's own bytesPerLine because QImage rows can be padded.
FrameResult encodeJpeg(const AVFrame* frame, AVRational aspect, int width, int height,
                       int quality) {
    const QSize size = fitInto(frame->width, frame->height, aspect, width, height);
    std::unique_ptr<SwsContext, ScalerCloser> scaler(
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), size.width(),
                       size.height(), AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr));
    if (!scaler) {
        return FrameResult::failure(QStringLiteral("cannot convert the frame's pixel format"));
    }
    QImage image(size, QImage::Format_RGB888);
    uint8_t* planes[1] = {image.bits()};
    const int strides[1] = {int(image.bytesPerLine())};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) {
        return FrameResult::failure(u"jpeg encoding failed: " + writer.errorString());
    }
    return FrameResult::success(bytes);
}

}  // namespace

namespace {

// Opens the file, picks the best video stream and its decoder, seeks back to a keyframe at or
// before the asked time, and decodes until a frame reaches that time.
FrameResult extractFrame(const QString& path, int64_t timeMs, int width, int height, int quality) {
    const FrameResult noFrame = FrameResult::success(QByteArray());
    AVFormatContext* rawFormat = nullptr;
    // encodeName gives the path in the file system's local encoding for FFmpeg's char* API.
    const QByteArray nativePath = QFile::encodeName(path);
    int code = avformat_open_input(&rawFormat, nativePath.constData(), nullptr, nullptr);
    if (code < 0) {
        return FrameResult::failure(u"cannot open video: " + avError(code));
    }
    // Owned only after a successful open, so each later return closes the input.
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if ((code = avformat_find_stream_info(format.get(), nullptr)) < 0) {
        return FrameResult::failure(u"cannot read stream info: " + avError(code));
    }
    const AVCodec* codec = nullptr;
    const int streamIndex =
        av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (streamIndex < 0 || codec == nullptr) {
        return FrameResult::failure(QStringLiteral("no decodable video stream"));
    }
    AVStream* stream = format->streams[streamIndex];
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
        return FrameResult::failure(QStringLiteral("cannot set up the decoder"));
    }
    decoder->thread_count = 1;
    if ((code = avcodec_open2(decoder.get(), codec, nullptr)) < 0) {
        return FrameResult::failure(u"cannot open the decoder: " + avError(code));
    }

    // A time past the end has no frame.
    if (timeMs > 0 && format->duration != AV_NOPTS_VALUE && format->duration > 0 &&
        timeMs * 1000 >= format->duration) {
        return noFrame;
    }
    // Target in stream time-base units: the stream start plus the asked time converted from
    // microseconds. With time base 1/90000, 2000 ms is 2,000,000 us, which becomes 180,000 ticks.
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const int64_t target = start + av_rescale_q(timeMs * 1000, AV_TIME_BASE_Q, stream->time_base);
    // At time 0 no seek is made, and the first decoded frame is returned.
    if (timeMs > 0) {
        if ((code = av_seek_frame(format.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD)) < 0) {
            return FrameResult::failure(u"seek failed: " + avError(code));
        }
        avcodec_flush_buffers(decoder.get());
    }

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    // Holds the latest frame decoded before the target; it is the fallback when the stream ends
    // first.
    std::unique_ptr<AVFrame, FrameCloser> last(av_frame_alloc());
    bool haveLast = false;
    int decoded = 0;
    bool draining = false;
    while (decoded < kMaxDecodedFrames) {
        if (!draining) {
            code = av_read_frame(format.get(), packet.get());
            // A null packet puts the decoder into draining, so it hands out the frames it still
            // holds.
            if (code == AVERROR_EOF) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else if (code < 0) {
                return FrameResult::failure(u"read failed: " + avError(code));
            } else {
                // Packets of other streams are not sent; code then still holds av_read_frame's
                // non-negative result, so it passes the check below.
                if (packet->stream_index == streamIndex) {
                    code = avcodec_send_packet(decoder.get(), packet.get());
                }
                av_packet_unref(packet.get());
                if (code < 0 && code != AVERROR(EAGAIN)) {
                    return FrameResult::failure(u"decode failed: " + avError(code));
                }
            }
        }
        while ((code = avcodec_receive_frame(decoder.get(), frame.get())) == 0) {
            ++decoded;
            const int64_t pts = frame->best_effort_timestamp;
            // The first frame at or past the target is taken. A frame without a timestamp is also
            // taken at once, and so is any frame when time 0 is asked.
            if (timeMs == 0 || pts == AV_NOPTS_VALUE || pts >= target) {
                return encodeJpeg(frame.get(), stream->sample_aspect_ratio, width, height, quality);
            }
            av_frame_unref(last.get());
            // Moves the frame's data into last and leaves frame empty for the next receive.
            av_frame_move_ref(last.get(), frame.get());
            haveLast = true;
        }
        if (code == AVERROR_EOF) {
            break;
        }
        // EAGAIN means the decoder wants more input, so the loop reads the next packet.
        if (code != AVERROR(EAGAIN)) {
            return FrameResult::failure(u"decode failed: " + avError(code));
        }
    }
    // The stream ended before the asked time: its last frame stands for it.
    if (haveLast) {
        return encodeJpeg(last.get(), stream->sample_aspect_ratio, width, height, quality);
    }
    return noFrame;
}

}  // namespace

// Exported C entry that the loader resolves by name. On success, bytes receives the JPEG, which
// may be empty. On failure, only error is set, and the other argument is left as passed in.
extern "C" Q_DECL_EXPORT void plimoExtractVideoFrame(const QString& path, int64_t timeMs, int width,
                                                     int height, int quality, QByteArray& bytes,
                                                     QString& error) {
    FrameResult result = extractFrame(path, timeMs, width, height, quality);
    if (result.ok()) {
        bytes = std::move(result).value();
    } else {
        error = std::move(result).error();
    }
}

// Stops the build if this signature drifts from the function pointer type used by the loader.
static_assert(std::is_same_v<decltype(&plimoExtractVideoFrame), ExtractVideoFrameFunction>);
