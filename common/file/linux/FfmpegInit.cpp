#include "common/file/linux/FfmpegInit.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdint>
#include <mutex>

namespace
{
// The codec context a log message comes from: the context itself, or the
// one that a helper's context (the picture-size check's) names as its
// parent; null for any other.
const AVCodecContext* CodecContextOf(void* context)
{
    const AVClass* codecClass = avcodec_get_class();
    for (int depth = 0; depth < 4 && context != nullptr; ++depth)
    {
        const AVClass* cls = *static_cast<AVClass**>(context);
        if (cls == nullptr)
            return nullptr;
        if (cls == codecClass)
            return static_cast<const AVCodecContext*>(context);
        if (cls->parent_log_context_offset == 0)
            return nullptr;
        context = *reinterpret_cast<void**>(static_cast<uint8_t*>(context) + cls->parent_log_context_offset);
    }
    return nullptr;
}

// FFmpeg's own log, without the messages of picture decoders: the only
// pictures FFmpeg decodes here are covers met while a file's streams are
// found, which are refused on purpose (see FindStreamInfo of the decoder),
// and whose "exceeds specified max pixel count" would tell a user at a
// terminal of a failure that is none.
void Log(void* context, int level, const char* format, va_list arguments)
{
    if (level > av_log_get_level())
        return;
    if (const AVCodecContext* codec = CodecContextOf(context))
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO)
            return;
    av_log_default_callback(context, level, format, arguments);
}
} // namespace

void InitializeFfmpeg()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       av_log_set_level(AV_LOG_ERROR);
                       av_log_set_callback(Log);
                   });
}
