/*
 * Shared engine of the sample-rate converters: a filter design split into polyphase rows, a
 * doubled ring of input history per channel, and a position that walks the upsampled grid, where
 * each input spans GetPositionsPerInput() positions. SetFilterCoeffs designs the filter, sizes the
 * rings and rows, chooses the half-band and aligned-coefficient forms, and ends with Reset.
 * RunPolyphase takes inputs only as far as the next output needs, computes outputs singly or in
 * stereo tiles, and carries the leftover position into the next block. RunOversampling instead
 * emits L outputs per input. The Run entries choose a template instance per SIMD level.
 */
#include "common/dsp/CFscBase.h"

#include "common/dsp/FirKernels.h"

#include <algorithm>
#include <cstring>
#include <limits>

// The design object is created here as a COversamplingFilterCoeffs, which the cast in Designer
// relies on.
CFscBase::CFscBase(int channels) : CFirLpfBase(std::make_unique<COversamplingFilterCoeffs>())
{
    m_ram.numChannels = static_cast<uint32_t>(ClampChannels(channels));
    m_ram.phaseCoeffs.assign(2 * m_ram.tapsPerPhase, 0.0f);
    ResizeRings(kMinRingSize);
    Reset();
}

CFscBase::~CFscBase() = default;

COversamplingFilterCoeffs& CFscBase::Designer()
{
    return static_cast<COversamplingFilterCoeffs&>(*m_coeffs);
}

void CFscBase::ResizeRings(uint32_t ringSize)
{
    // The mask arithmetic needs ringSize to be a power of two; FitRings only ever doubles
    // kMinRingSize. Resizing discards all history.
    m_ram.ringMask = ringSize - 1;
    // Each input is stored twice, at slot w and w + ringSize, so the window of taps ending at an
    // index in the upper copy is contiguous even where it crosses the wrap; 2 × kRingPad extra
    // floats pad each ring.
    for (uint32_t c = 0; c < m_ram.numChannels; ++c)
        m_ram.history[c].assign(2 * static_cast<size_t>(ringSize) + 2 * FsConverterRam::kRingPad, 0.0f);
}

void CFscBase::Reset()
{
    for (uint32_t c = 0; c < m_ram.numChannels; ++c)
        std::fill(m_ram.history[c].begin(), m_ram.history[c].end(), 0.0f);
    // With writeIndex 0 the first pushed input lands in slot 1; phasePosition 0 puts the first
    // output at the start of the first input's span.
    m_ram.writeIndex = 0;
    m_ram.phasePosition = 0;
}

bool CFscBase::SetFilterCoeffs(int length, int sampleRate, int cutoffHz, int L, int M, double gaindB)
{
    if (sampleRate < 1)
        return false;
    // L is clamped to 1..kMaxOversampling and M is raised to at least 1, so the row count and the
    // step are never zero.
    L = std::clamp(L, 1, kMaxOversampling);
    M = std::max(M, 1);

    COversamplingFilterCoeffs& designer = Designer();
    designer.SetSampleRate(sampleRate);
    designer.SetOversamplingRate(L);
    designer.SetFilterLength(length);
    designer.SetCutoffFreq(cutoffHz);
    designer.SetGain(gaindB);

    const uint32_t taps = static_cast<uint32_t>(designer.GetFilterLength());
    const uint32_t phases = static_cast<uint32_t>(L);
    // Each of the L rows gets ceil(taps / L) taps, rounded up to a multiple of 4 and at least 4:
    // 97 taps at L = 4 give 25, stored as 28, with the extra taps left zero.
    uint32_t tapsPerPhase = (taps + phases - 1) / phases;
    tapsPerPhase = std::max<uint32_t>(4, (tapsPerPhase + 3) & ~3u);
    FitRings(tapsPerPhase, static_cast<uint32_t>(M));

    m_ram.tapsPerPhase = tapsPerPhase;
    m_ram.oversampling = phases;
    m_ram.decimation = static_cast<uint32_t>(M);
    // Integer positions: an input spans L positions and an output falls every M of them; a
    // subclass may replace the step with a fixed-point one afterwards.
    m_ram.fractionBits = 0;
    m_ram.positionStep = static_cast<uint32_t>(M);
    // A sinc cut off at a quarter of the design rate is zero at every even
    // distance from its centre. (The half-band runs take a bounded number of
    // taps; a longer design runs as any other.)
    const bool halfBand = phases == 2 && M == 1 && taps % 2 == 1 &&
                          (taps + 1) / 2 <= FirKernels::kHalfBandMaxTaps &&
                          uint64_t{static_cast<uint32_t>(std::max(cutoffHz, 0))} * 4 ==
                              uint64_t{static_cast<uint32_t>(sampleRate)} * phases;
    // The half-band form needs L = 2, M = 1, an odd length within the kernel's bound, and a cutoff
    // of exactly sampleRate × L / 4. The comparison is done in 64 bits so the products cannot
    // overflow, and SplitIntoPhases then writes exact zeros where the sinc vanishes.
    SplitIntoPhases(taps, halfBand);
    // Replaced by a default-constructed value on every design, before SetHalfBandPhases fills it
    // for a half-band one.
    m_halfBand = HalfBandPhases();
    if (halfBand)
        SetHalfBandPhases(taps);
    // Runs after the rows are final, since AlignedPhase copies from phaseCoeffs on first use; the
    // aligned cache is discarded and set up empty.
    SetAlignedCoeffs();
    // Every redesign clears history and position, so a stream restarts from silence.
    Reset();
    return true;
}

void CFscBase::FitRings(uint32_t tapsPerPhase, uint32_t M)
{
    // The ring must hold a whole phase of history, and where it can, the
    // history a whole tile of outputs spans (see RunPhaseTile).
    uint32_t ringSize = kMinRingSize;
    // The same bound RunPhaseTile checks for its largest group: the span of its rows, M inputs
    // apart, plus 2 plus one phase of taps, capped at kMaxTileRingSize; a whole phase is kept even
    // above the cap.
    const uint64_t tileSpan = uint64_t{tapsPerPhase} + uint64_t{kMaxTileGroup} * M + 2;
    const uint64_t wanted = std::max<uint64_t>(tapsPerPhase, std::min<uint64_t>(tileSpan, kMaxTileRingSize));
    while (ringSize < wanted)
        ringSize *= 2;
    // The rings are resized only when the size changes; SetFilterCoeffs clears the history
    // afterwards either way.
    if (ringSize != m_ram.ringMask + 1)
        ResizeRings(ringSize);
}

void CFscBase::SplitIntoPhases(uint32_t taps, bool halfBand)
{
    COversamplingFilterCoeffs& designer = Designer();
    const uint32_t phases = m_ram.oversampling;
    const uint32_t tapsPerPhase = m_ram.tapsPerPhase;
    const uint32_t centre = (taps - 1) / 2;
    // One row more than L: row L holds taps L, 2L, …, so phase p + 1 exists for every phase p < L
    // that DotFrameBetweenPhases blends with the next.
    m_ram.phaseCoeffs.assign(static_cast<size_t>(phases + 1) * tapsPerPhase, 0.0f);
    for (uint32_t p = 0; p <= phases; ++p)
    {
        float* phase = &m_ram.phaseCoeffs[static_cast<size_t>(p) * tapsPerPhase];
        // Row p takes taps p, p + L, p + 2L, …, stored newest-first from the end (the j-th at
        // tapsPerPhase − 1 − j) to match windows stored oldest input first; slots past the
        // design's length stay zero at the row's oldest end.
        for (uint32_t j = 0; j < tapsPerPhase && p + j * phases < taps; ++j)
        {
            const uint32_t i = p + j * phases;
            // The unsigned difference wraps for taps before the centre, but its parity is
            // unchanged because 2^32 is even, so every even distance on either side is caught.
            const bool sincZero = halfBand && i != centre && (i - centre) % 2 == 0;
            phase[tapsPerPhase - 1 - j] =
                sincZero ? 0.0f : static_cast<float>(designer.GetFilterCoeff(static_cast<int>(i)));
        }
    }
}

void CFscBase::SetHalfBandPhases(uint32_t taps)
{
    COversamplingFilterCoeffs& designer = Designer();
    // Phase p holds the taps p, p + 2, ..., the j-th at T - 1 - j.
    const uint32_t centre = (taps - 1) / 2;
    // An odd length keeps the centre a whole index, and the centre's row has only the centre tap
    // nonzero, so the other row is the dense one. Example: 7 taps put centre 3 in row 1 and give
    // dense row 0 with taps 0, 2, 4, 6; tapsPerPhase 4 gives denseOffset 0 and centreOffset 2.
    const uint32_t centrePhase = centre % 2;
    m_halfBand.active = true;
    m_halfBand.densePhase = 1 - centrePhase;
    m_halfBand.denseTaps = (taps - m_halfBand.densePhase + 1) / 2;
    m_halfBand.denseOffset = m_ram.tapsPerPhase - m_halfBand.denseTaps;
    m_halfBand.centreOffset = m_ram.tapsPerPhase - 1 - centre / 2;
    m_halfBand.centreTap = designer.GetFilterCoeff(static_cast<int>(centre));
    // The dense phase's taps in double precision, oldest input first: the
    // m-th is the j-th of the phase with j = denseTaps - 1 - m.
    m_halfBand.denseCoeffs.resize(m_halfBand.denseTaps);
    for (uint32_t m = 0; m < m_halfBand.denseTaps; ++m)
        m_halfBand.denseCoeffs[m] = designer.GetFilterCoeff(
            static_cast<int>(m_halfBand.densePhase + 2 * (m_halfBand.denseTaps - 1 - m)));
}

void CFscBase::SetAlignedCoeffs()
{
    const uint32_t phases = m_ram.oversampling;
    m_ram.alignedCoeffs.reset();
    m_ram.alignedReady.clear();
    m_ram.alignedSpan = 0;
    // A misaligned load of eight floats (AVX2) crosses a line less often
    // than one of sixteen, so at AVX2 the aligned form's extra line and
    // cleared lanes pay only over long phases: 96 to 44.1 kHz (384 taps)
    // runs a tenth faster with it, 48 to 44.1 and 48 to 88.2 kHz (96 taps)
    // a tenth slower.
    const SimdLevel level = CSimdLevel::Get();
    const bool aligned =
        level == SimdLevel::AVX512 || (level == SimdLevel::AVX2 && m_ram.tapsPerPhase >= kMinAlignedTapsAvx2);
    // The aligned form also needs two or more rows and M a multiple of 16: a tile's rows lie M
    // inputs apart, so only then do all of a column's windows share one offset within a line.
    if (!aligned || phases < 2 || m_ram.decimation % 16 != 0)
        return;
    const size_t blocks = static_cast<size_t>(phases + 1) * 16;
    // Room for the taps after up to 15 leading zeros, rounded up to whole lines of 16 floats: 96
    // taps give 112.
    m_ram.alignedSpan = (m_ram.tapsPerPhase + 15 + 15) & ~15u;
    m_ram.alignedCoeffs.reset(static_cast<float*>(
        ::operator new (blocks* m_ram.alignedSpan * sizeof(float), std::align_val_t{64})));
    m_ram.alignedReady.assign(blocks, false);
}

const float* CFscBase::AlignedPhase(uint32_t phase, uint32_t offset)
{
    const uint32_t taps = m_ram.tapsPerPhase;
    const size_t block = static_cast<size_t>(phase) * 16 + offset;
    float* c = m_ram.alignedCoeffs.get() + block * m_ram.alignedSpan;
    // Each block is built on first use only, so phases and offsets never reached cost no copy:
    // zeros for the offset, then the row, then zeros to the end of the span.
    if (!m_ram.alignedReady[block])
    {
        std::fill_n(c, offset, 0.0f);
        std::copy_n(&m_ram.phaseCoeffs[static_cast<size_t>(phase) * taps], taps, c + offset);
        std::fill(c + offset + taps, c + m_ram.alignedSpan, 0.0f);
        m_ram.alignedReady[block] = true;
    }
    return c;
}

int CFscBase::GetOutputFrameCount(int numInputFrames) const
{
    if (numInputFrames <= 0)
        return 0;
    const uint64_t total = static_cast<uint64_t>(numInputFrames) * GetPositionsPerInput();
    const uint64_t t = m_ram.phasePosition;
    if (t >= total)
        return 0;
    const uint64_t step = m_ram.positionStep;
    // Counts the outputs at t, t + step, … below total, exactly as many as RunPolyphase produces
    // from this state: 10 inputs at L = 3, M = 2 from t = 0 give ceil(30 / 2) = 15.
    const uint64_t count = (total - t + step - 1) / step;
    return static_cast<int>(std::min<uint64_t>(count, std::numeric_limits<int>::max()));
}

void CFscBase::AlignOutputs(int frames)
{
    // Outputs fall on phasePosition + k x step, counted from the first input.
    const uint64_t target = static_cast<uint64_t>(std::max(frames, 0)) * GetPositionsPerInput();
    // Only the position changes, not the history: 5 frames at L = 3 with step 2 give target 15 and
    // phasePosition 1.
    m_ram.phasePosition = static_cast<uint32_t>(target % m_ram.positionStep);
}

void CFscBase::PushInput(const float* const* in, int index)
{
    // Writes go to the slot after writeIndex, in both copies, so the window ending at the newest
    // input stays contiguous.
    const uint32_t w = (m_ram.writeIndex + 1) & m_ram.ringMask;
    const uint32_t ringSize = m_ram.ringMask + 1;
    for (uint32_t c = 0; c < m_ram.numChannels; ++c)
    {
        float* h = Ring(c);
        h[w] = h[w + ringSize] = in[c][index];
    }
    m_ram.writeIndex = w;
}

void CFscBase::PushInputs(const float* const* in, int first, int count)
{
    const uint32_t ringSize = m_ram.ringMask + 1;
    for (uint32_t done = 0; done < static_cast<uint32_t>(std::max(count, 0));)
    {
        // A run ends where the ring wraps.
        const uint32_t w = (m_ram.writeIndex + 1) & m_ram.ringMask;
        // Each run stops at the ring's end, so neither memcpy steps past its copy; more inputs
        // than the ring holds simply overwrite the oldest.
        const uint32_t run = std::min(static_cast<uint32_t>(count) - done, ringSize - w);
        for (uint32_t c = 0; c < m_ram.numChannels; ++c)
        {
            float* h = Ring(c);
            const float* src = in[c] + first + done;
            std::memcpy(h + w, src, run * sizeof(float));
            std::memcpy(h + w + ringSize, src, run * sizeof(float));
        }
        // Points at the last slot written; after a run up to the ring's end this is ringSize − 1.
        m_ram.writeIndex = (w + run - 1) & m_ram.ringMask;
        done += run;
    }
}

int CFscBase::InputsUpTo(uint64_t position, uint64_t u) const
{
    const uint64_t perInput = GetPositionsPerInput();
    // The number of inputs still needed for the newest one's span, which ends at u, to cover
    // position: with 2 positions per input, u = 4 and position 6, (6 − 4) / 2 + 1 = 2 inputs,
    // taking u to 8.
    return position < u ? 0 : static_cast<int>((position - u) / perInput + 1);
}

template <SimdLevel kLevel>
void CFscBase::DotFrame(const float* c, uint32_t start, float* const* out, size_t index)
{
    const uint32_t taps = m_ram.tapsPerPhase;
    // In the order of the tiles' sums (RunPhaseTile), so that an output
    // does not depend on whether a tile or a single step computed it.
    if (m_ram.numChannels == 2 && out[0] != nullptr && out[1] != nullptr)
    {
        const float* x[2] = {Ring(0) + start, Ring(1) + start};
        float y[2];
        FirKernels::DotWindows<2>(kLevel, c, x, taps, y);
        out[0][index] = y[0];
        out[1][index] = y[1];
        return;
    }
    for (uint32_t ch = 0; ch < m_ram.numChannels; ++ch)
    {
        if (out[ch] == nullptr)
            continue;
        const float* x = Ring(ch) + start;
        FirKernels::DotWindows<1>(kLevel, c, &x, taps, &out[ch][index]);
    }
}

template <SimdLevel kLevel>
void CFscBase::DotFrameAligned(uint32_t phase, uint32_t start, float* const* out, size_t index)
{
    // The window starts offset floats past a 16-float line; the kernel reads from that line with
    // the row shifted by the same offset, so taps and inputs stay paired.
    const uint32_t offset = start % 16;
    const FirKernels::AlignedTaps lines = FirKernels::AlignedTapsAt(offset, m_ram.tapsPerPhase);
    const float* c = AlignedPhase(phase, offset);
    if (m_ram.numChannels == 2 && out[0] != nullptr && out[1] != nullptr)
    {
        const float* base[2] = {Ring(0) + start - offset, Ring(1) + start - offset};
        float y[2];
        FirKernels::DotWindowsAligned<2>(kLevel, c, base, lines, y);
        out[0][index] = y[0];
        out[1][index] = y[1];
        return;
    }
    for (uint32_t ch = 0; ch < m_ram.numChannels; ++ch)
    {
        if (out[ch] == nullptr)
            continue;
        const float* base = Ring(ch) + start - offset;
        FirKernels::DotWindowsAligned<1>(kLevel, c, &base, lines, &out[ch][index]);
    }
}

template <uint32_t kGroup>
void CFscBase::TileWindows(const float** x, uint64_t newest, int next)
{
    const uint32_t taps = m_ram.tapsPerPhase;
    const uint32_t ringSize = m_ram.ringMask + 1;
    const uint64_t step = m_ram.positionStep;
    for (uint32_t g = 0; g < kGroup; ++g)
    {
        // The start of the window, from how far its newest input lies behind
        // the newest input taken.
        const uint32_t back = static_cast<uint32_t>(static_cast<uint64_t>(next) - 1 - newest - g * step);
        // The window of taps ending at that input's slot in the upper copy.
        const uint32_t start = ((m_ram.writeIndex - back) & m_ram.ringMask) + ringSize + 1 - taps;
        x[2 * g] = Ring(0) + start;
        x[2 * g + 1] = Ring(1) + start;
    }
}

template <uint32_t kGroup>
void CFscBase::DotColumnTile(const uint64_t* newest, const uint64_t* phase, int next, float* y)
{
    const uint32_t taps = m_ram.tapsPerPhase;
    const float* x[kTileColumns][2 * kGroup];
    const float* c[kTileColumns];
    FirKernels::AlignedTaps lines[kTileColumns];
    for (uint32_t k = 0; k < kTileColumns; ++k)
    {
        TileWindows<kGroup>(x[k], newest[k], next);
        // The rows lie a multiple of 16 inputs apart: one offset for all.
        const uint32_t offset = static_cast<uint32_t>(x[k][0] - Ring(0)) % 16;
        c[k] = AlignedPhase(static_cast<uint32_t>(phase[k]), offset);
        lines[k] = FirKernels::AlignedTapsAt(offset, taps);
    }
    for (uint32_t g = 0; g < kGroup; ++g)
    {
        float* row = y + 2 * kTileColumns * g;
        // The columns' windows, from the first column's line on; where the
        // ring wraps between them, or they lie further apart, each alone.
        const uint32_t first = static_cast<uint32_t>(x[0][2 * g] - Ring(0));
        // line is the first window's start rounded down to 16 floats; shift[k] counts whole lines
        // from it to column k's start.
        const uint32_t line = first - first % 16;
        uint32_t shift[kTileColumns];
        bool shared = true;
        for (uint32_t k = 0; k < kTileColumns; ++k)
        {
            const uint32_t start = static_cast<uint32_t>(x[k][2 * g] - Ring(0));
            shift[k] = (start - line) / 16;
            // A start below the first one fails this test, as does an unsigned wrap of start −
            // line, so such rows take the per-column path.
            shared = shared && start >= first && shift[k] <= kMaxColumnShift;
        }
        if (shared)
        {
            const float* base[2] = {Ring(0) + line, Ring(1) + line};
            FirKernels::DotColumnsAvxAligned<kTileColumns>(c, shift, lines, base, row);
            continue;
        }
        for (uint32_t k = 0; k < kTileColumns; ++k)
        {
            const uint32_t start = static_cast<uint32_t>(x[k][2 * g] - Ring(0));
            const float* base[2] = {Ring(0) + start - start % 16, Ring(1) + start - start % 16};
            // DotColumnTile is reached only from the AVX2 instance of DotPhaseTile, hence the
            // fixed level.
            FirKernels::DotWindowsAligned<2>(SimdLevel::AVX2, c[k], base, lines[k], row + 2 * k);
        }
    }
}

// Output j of a tile's first row lies at position t + j x step: its phase
// and its newest input (counted in the block), carried from one output to
// the next. The outputs of the same phase in the rows below lie L outputs,
// that is step inputs, later (the tiles have no fraction bits: an input
// spans L positions).
struct CFscBase::TileCursor
{
    TileCursor(uint64_t t, uint64_t perInput, uint64_t step)
        : newest(t / perInput), phase(t % perInput), stepInputs(step / perInput), stepPhases(step % perInput),
          positionsPerInput(perInput)
    {
    }
    // Adds the step's whole inputs and leftover phases, carrying one input when the phases reach
    // perInput; phase and stepPhases are each below perInput, so one carry suffices. Example: with
    // 3 positions per input and step 2, the cursor goes (0, 0), (0, 2), (1, 1).
    void Advance()
    {
        newest += stepInputs;
        phase += stepPhases;
        if (phase >= positionsPerInput)
        {
            phase -= positionsPerInput;
            ++newest;
        }
    }
    uint64_t newest;
    uint64_t phase;
    uint64_t stepInputs;
    uint64_t stepPhases;
    uint64_t positionsPerInput;
};

void CFscBase::StoreTileOutput(float* const* out, int produced, uint32_t j, uint32_t g, const float* y) const
{
    // Column j of row g is output produced + j + g × L, because rows lie L outputs apart.
    const size_t index = static_cast<size_t>(produced) + j + static_cast<size_t>(g) * m_ram.oversampling;
    out[0][index] = y[0];
    out[1][index] = y[1];
}

template <uint32_t kGroup>
uint32_t CFscBase::DotColumnTiles(TileCursor& cursor, float* const* out, int produced, int next)
{
    const uint32_t L = m_ram.oversampling;
    uint32_t j = 0;
    // Runs only with aligned rows, and only while kTileColumns whole columns remain within L. The
    // return value tells the caller where single columns resume; the cursor has already been
    // advanced past the tiled ones.
    for (; m_ram.alignedCoeffs != nullptr && j + kTileColumns <= L; j += kTileColumns)
    {
        uint64_t columnNewest[kTileColumns], columnPhase[kTileColumns];
        for (uint32_t k = 0; k < kTileColumns; ++k)
        {
            columnNewest[k] = cursor.newest;
            columnPhase[k] = cursor.phase;
            cursor.Advance();
        }
        float y[2 * kTileColumns * kGroup];
        DotColumnTile<kGroup>(columnNewest, columnPhase, next, y);
        for (uint32_t g = 0; g < kGroup; ++g)
            for (uint32_t k = 0; k < kTileColumns; ++k)
                StoreTileOutput(out, produced, j + k, g, y + 2 * (kTileColumns * g + k));
    }
    return j;
}

template <SimdLevel kLevel, uint32_t kGroup>
void CFscBase::DotTileOutputs(const TileCursor& cursor, uint32_t j, float* const* out, int produced, int next)
{
    const uint32_t taps = m_ram.tapsPerPhase;
    const float* x[2 * kGroup];
    TileWindows<kGroup>(x, cursor.newest, next);
    float y[2 * kGroup];
    // The aligned path runs only when the aligned cache exists; otherwise the plain row at the
    // cursor's phase is used.
    if (kLevel >= SimdLevel::AVX2 && m_ram.alignedCoeffs != nullptr)
    {
        // Every window lies at the first one's offset from a line (the rows
        // are a multiple of 16 inputs apart, the rings aligned).
        const uint32_t offset = static_cast<uint32_t>(x[0] - Ring(0)) % 16;
        // Each window moves back to its line, paired with the row copy shifted by the same offset.
        for (const float*& window : x)
            window -= offset;
        FirKernels::DotWindowsAligned<2 * kGroup>(kLevel,
                                                  AlignedPhase(static_cast<uint32_t>(cursor.phase), offset),
                                                  x, FirKernels::AlignedTapsAt(offset, taps), y);
    }
    else
    {
        FirKernels::DotWindows<2 * kGroup>(
            kLevel, m_ram.phaseCoeffs.data() + static_cast<size_t>(cursor.phase) * taps, x, taps, y);
    }
    for (uint32_t g = 0; g < kGroup; ++g)
        StoreTileOutput(out, produced, j, g, y + 2 * g);
}

template <SimdLevel kLevel, uint32_t kGroup>
void CFscBase::DotPhaseTile(float* const* out, int produced, uint64_t t, int next)
{
    TileCursor cursor(t, GetPositionsPerInput(), m_ram.positionStep);
    uint32_t j = 0;
    // At the AVX2 level neighbouring outputs a few columns at a time, which
    // share the loads of the lines their windows have in common.
    if constexpr (kLevel == SimdLevel::AVX2)
        j = DotColumnTiles<kGroup>(cursor, out, produced, next);
    // The remaining columns run one at a time; every column covers kGroup rows, so the tile yields
    // L × kGroup outputs in all.
    for (; j < m_ram.oversampling; ++j)
    {
        DotTileOutputs<kLevel, kGroup>(cursor, j, out, produced, next);
        cursor.Advance();
    }
}

template <SimdLevel kLevel>
int CFscBase::RunPhaseTile(const float* const* in, float* const* out, int produced, uint64_t t,
                           uint64_t total, uint64_t& u, int& next)
{
    const uint64_t L = m_ram.oversampling;
    const uint64_t step = m_ram.positionStep;
    const uint64_t perInput = GetPositionsPerInput();
    // Tiles need stereo with both outputs, integer positions and at least two phases. A return of
    // 0 makes RunPolyphase stop trying tiles for the rest of the block.
    if (m_ram.numChannels != 2 || out[0] == nullptr || out[1] == nullptr || m_ram.fractionBits != 0 || L < 2)
        return 0;
    // Outputs of the same phase lie L outputs (M inputs) apart.
    const uint64_t remaining = (total - t + step - 1) / step;
    // Only whole tiles are taken, each using L outputs per row. Example: L = 2, M = 3 and 40
    // positions from t = 0 leave ceil(40 / 3) = 14 outputs, room for 7 rows before the group cap.
    uint64_t group = std::min<uint64_t>(kMaxTileGroup, remaining / L);
    // The first output's window must still be in the ring when the last
    // output's inputs have been taken.
    const uint64_t ringSize = m_ram.ringMask + 1;
    // Every input the tile needs is pushed before any output is computed, so the first row's
    // window must survive group × M more inputs; the group shrinks until that span plus the taps
    // plus 2 fits in the ring.
    while (group > 0 && (group * L * step) / perInput + 2 + m_ram.tapsPerPhase > ringSize)
        --group;
    if (group == 0)
        return 0;
    const uint64_t count = group * L;
    // Takes all inputs up to the tile's last output at once: with 2 positions per input, group 2
    // at L = 2, M = 3 ends at t + 9, which needs 5 inputs from u = 0 and leaves u = 10.
    const int inputs = InputsUpTo(t + (count - 1) * step, u);
    PushInputs(in, next, inputs);
    next += inputs;
    u += static_cast<uint64_t>(inputs) * perInput;
    switch (group)
    {
    case 1:
        DotPhaseTile<kLevel, 1>(out, produced, t, next);
        break;
    case 2:
        DotPhaseTile<kLevel, 2>(out, produced, t, next);
        break;
    case 3:
        DotPhaseTile<kLevel, 3>(out, produced, t, next);
        break;
    // The default case serves group 4.
    default:
        DotPhaseTile<kLevel, 4>(out, produced, t, next);
        break;
    }
    return static_cast<int>(count);
}

template <SimdLevel kLevel>
void CFscBase::DotFrameBetweenPhases(const float* c, uint32_t start, float f, float* const* out, size_t index)
{
    const uint32_t taps = m_ram.tapsPerPhase;
    const float g = 1.0f - f;
    for (uint32_t channel = 0; channel < m_ram.numChannels; ++channel)
    {
        if (out[channel] == nullptr)
            continue;
        const float* x = Ring(channel) + start;
        float y0, y1;
        if (kLevel != SimdLevel::Scalar)
            FirKernels::Dot2SSE(c, c + taps, x, taps, y0, y1);
        else
        {
            y0 = FirKernels::DotScalar(c, x, taps);
            y1 = FirKernels::DotScalar(c + taps, x, taps);
        }
        // A linear blend of the two neighbouring phases, with weight f on the later one: f = 0.25
        // gives 0.75 × y0 + 0.25 × y1.
        out[channel][index] = g * y0 + f * y1;
    }
}

template <SimdLevel kLevel, bool kInterpolate>
void CFscBase::DotPolyphaseFrame(uint64_t d, float* const* out, size_t index)
{
    const uint32_t taps = m_ram.tapsPerPhase;
    const uint32_t fractionBits = m_ram.fractionBits;
    const uint32_t fractionMask = (1u << fractionBits) - 1;
    // d is the position within the newest input's span in fixed point: its top bits select the
    // row, and its low fractionBits bits give the blend weight.
    const uint32_t phase = static_cast<uint32_t>(d >> fractionBits);
    const float* c = m_ram.phaseCoeffs.data() + static_cast<size_t>(phase) * taps;
    // The window of taps ending at the newest input, in the ring's upper copy.
    const uint32_t start = m_ram.writeIndex + (m_ram.ringMask + 1) + 1 - taps;
    if (kInterpolate && (d & fractionMask) != 0)
    {
        const float fractionScale = 1.0f / static_cast<float>(1u << fractionBits);
        DotFrameBetweenPhases<kLevel>(c, start, static_cast<float>(d & fractionMask) * fractionScale, out,
                                      index);
    }
    else if (kLevel >= SimdLevel::AVX2 && !kInterpolate && m_ram.alignedCoeffs != nullptr)
    {
        DotFrameAligned<kLevel>(phase, start, out, index);
    }
    else
    {
        // On a phase exactly the second product has weight 0.
        DotFrame<kLevel>(c, start, out, index);
    }
}

template <SimdLevel kLevel, bool kInterpolate>
int CFscBase::RunPolyphase(const float* const* in, float* const* out, int n)
{
    if (n <= 0)
        return 0;
    const uint64_t perInput = GetPositionsPerInput();
    const uint64_t step = m_ram.positionStep;
    const uint64_t total = static_cast<uint64_t>(n) * perInput;

    uint64_t t = m_ram.phasePosition;
    uint64_t u = 0; // upsampled position just past the newest input taken
    int next = 0;   // next input frame
    int produced = 0;
    // Tiles while whole ones remain, then single outputs.
    bool tiles = kLevel >= SimdLevel::AVX2 && !kInterpolate;
    while (t < total)
    {
        if (tiles)
        {
            const int tile = RunPhaseTile<kLevel>(in, out, produced, t, total, u, next);
            produced += tile;
            t += static_cast<uint64_t>(tile) * step;
            tiles = tile > 0;
            continue;
        }
        const int inputs = InputsUpTo(t, u);
        PushInputs(in, next, inputs);
        next += inputs;
        u += static_cast<uint64_t>(inputs) * perInput;
        // d is the offset of t from the start of the newest input's span, u − perInput. Example:
        // with 2 positions per input, step 3 and 4 inputs, outputs at 0, 3 and 6 use d = 0, 1, 0,
        // and t ends at 9.
        DotPolyphaseFrame<kLevel, kInterpolate>(t - (u - perInput), out, static_cast<size_t>(produced));
        ++produced;
        t += step;
    }
    // Inputs past the last output still enter the history, so the next block's windows see the
    // whole stream.
    PushInputs(in, next, n - next);
    // Carries how far the next output lies into the next block: t = 9 over 8 positions leaves 1.
    m_ram.phasePosition = static_cast<uint32_t>(t - total);
    return produced;
}

void CFscBase::RunHalfBandDoubling(const float* const* in, float* const* out, int n, SimdLevel level)
{
    const uint32_t taps = m_ram.tapsPerPhase;
    const uint32_t ringSize = m_ram.ringMask + 1;
    const HalfBandPhases& hb = m_halfBand;
    for (int i = 0; i < n;)
    {
        // A stretch ends where the ring wraps, so that the windows of its
        // inputs follow one another, and leaves its first input's window in
        // the ring.
        const uint32_t first = (m_ram.writeIndex + 1) & m_ram.ringMask;
        // The stretch is bounded by the inputs left, by ringSize − taps so that its later inputs
        // cannot overwrite the first one's window, and by the ring's end so that the copies stay
        // within each half.
        const uint32_t count = std::min({static_cast<uint32_t>(n - i), ringSize - taps, ringSize - first});
        // The window start of the stretch's first input; the dense taps and the centre are read at
        // their offsets from it, and each input yields two outputs, at out + 2i onward.
        const uint32_t start = first + ringSize + 1 - taps;
        for (uint32_t c = 0; c < m_ram.numChannels; ++c)
        {
            float* h = Ring(c);
            const float* src = in[c] + i;
            std::memcpy(h + first, src, count * sizeof(float));
            std::memcpy(h + first + ringSize, src, count * sizeof(float));
            // Inputs enter the history even for channels whose output is null.
            if (out[c] != nullptr)
                FirKernels::HalfBandRun<FirKernels::kHalfBandDouble>(
                    level, hb.denseCoeffs.data(), hb.denseTaps, h + start + hb.denseOffset, hb.centreTap,
                    h + start + hb.centreOffset, count, hb.densePhase, out[c] + 2 * static_cast<size_t>(i));
        }
        m_ram.writeIndex = (first + count - 1) & m_ram.ringMask;
        i += static_cast<int>(count);
    }
}

template <SimdLevel kLevel>
int CFscBase::RunOversamplingLoop(const float* const* in, float* const* out, int n)
{
    if (n <= 0)
        return 0;
    // The half-band path replaces the per-phase loop; both write L outputs per input, so the count
    // is n × L, clamped to int.
    if (m_halfBand.active)
        RunHalfBandDoubling(in, out, n, kLevel);
    else
        RunPhasesLoop<kLevel>(in, out, n);
    const uint64_t count = static_cast<uint64_t>(n) * m_ram.oversampling;
    return static_cast<int>(std::min<uint64_t>(count, std::numeric_limits<int>::max()));
}

template <SimdLevel kLevel>
void CFscBase::RunPhasesLoop(const float* const* in, float* const* out, int n)
{
    const uint32_t taps = m_ram.tapsPerPhase;
    const uint32_t phases = m_ram.oversampling;
    const uint32_t ringSize = m_ram.ringMask + 1;
    const float* coeffs = m_ram.phaseCoeffs.data();
    // With AVX-512, stereo phases go two at a time over the window they
    // share, each output equal to DotFrame's.
    const bool pairs =
        kLevel == SimdLevel::AVX512 && m_ram.numChannels == 2 && out[0] != nullptr && out[1] != nullptr;
    for (int i = 0; i < n; ++i)
    {
        PushInput(in, i);
        // Every phase of an input reads the same window, ending at that input: one push, then L
        // outputs at i × L + p.
        const uint32_t start = m_ram.writeIndex + ringSize + 1 - taps;
        const size_t first = static_cast<size_t>(i) * phases;
        uint32_t p = 0;
        if constexpr (kLevel == SimdLevel::AVX512)
        {
            for (; pairs && p + 2 <= phases; p += 2)
            {
                const float* c[2] = {coeffs + static_cast<size_t>(p) * taps,
                                     coeffs + static_cast<size_t>(p + 1) * taps};
                const float* x[2] = {Ring(0) + start, Ring(1) + start};
                float y[4];
                FirKernels::DotGridAvx512<2, 2>(c, x, taps, y);
                out[0][first + p] = y[0];
                out[1][first + p] = y[1];
                out[0][first + p + 1] = y[2];
                out[1][first + p + 1] = y[3];
            }
        }
        for (; p < phases; ++p)
            DotFrame<kLevel>(coeffs + static_cast<size_t>(p) * taps, start, out, first + p);
    }
}

int CFscBase::RunConverter(const float* const* in, float* const* out, int n, SimdLevel level)
{
    // Each level maps to its own template instance; Scalar, and any level the switch does not
    // name, falls through to the plain form.
    switch (CSimdLevel::Limit(level))
    {
    case SimdLevel::AVX512:
        return RunPolyphase<SimdLevel::AVX512, false>(in, out, n);
    case SimdLevel::AVX2:
        return RunPolyphase<SimdLevel::AVX2, false>(in, out, n);
    case SimdLevel::SSE2:
        return RunPolyphase<SimdLevel::SSE2, false>(in, out, n);
    case SimdLevel::Scalar:
        break;
    }
    return RunPolyphase<SimdLevel::Scalar, false>(in, out, n);
}

int CFscBase::RunInterpolation(const float* const* in, float* const* out, int n, SimdLevel level)
{
    // The interpolation has SSE2 and plain forms only.
    return CSimdLevel::Limit(level) >= SimdLevel::SSE2 ? RunPolyphase<SimdLevel::SSE2, true>(in, out, n)
                                                       : RunPolyphase<SimdLevel::Scalar, true>(in, out, n);
}

int CFscBase::RunOversampling(const float* const* in, float* const* out, int n, SimdLevel level)
{
    switch (CSimdLevel::Limit(level))
    {
    case SimdLevel::AVX512:
        return RunOversamplingLoop<SimdLevel::AVX512>(in, out, n);
    case SimdLevel::AVX2:
        return RunOversamplingLoop<SimdLevel::AVX2>(in, out, n);
    case SimdLevel::SSE2:
        return RunOversamplingLoop<SimdLevel::SSE2>(in, out, n);
    case SimdLevel::Scalar:
        break;
    }
    return RunOversamplingLoop<SimdLevel::Scalar>(in, out, n);
}
