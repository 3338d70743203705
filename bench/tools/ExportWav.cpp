// Exports a WAV file to a 24-bit WAV file at another rate with TPDF dither,
// through the benchmarks' plain export (bench/ExportSupport.h): the export
// benchmark times this command against the sox and ffmpeg commands, each as
// a whole command started the same way. The instruction-set level is the
// process's (VEXTAL_SIMD_LEVEL lowers it).
// Usage: vextal_export_wav <in.wav> <out.wav> <output rate>   Exit status: 0
// done, 1 the export failed, 2 wrong arguments.

#include "bench/ExportSupport.h"

#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const unsigned long rate = std::strtoul(argv[3], nullptr, 10);
    if (rate == 0 || rate > UINT32_MAX)
        return 2;
    return benchexport::ExportWav(argv[1], argv[2], static_cast<uint32_t>(rate)) ? 0 : 1;
}
