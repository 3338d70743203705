#pragma once

#include "common/dsp/CFirLpfBase.h"
#include "library/util/AlignedAllocator.h"
#include "library/util/CSimdLevel.h"

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// State of a polyphase stage.
//
// Positions are counted in the upsampled domain: an input sample spans
// `oversampling << fractionBits` positions and every output advances
// `positionStep` positions. With fractionBits 0 a position is one phase; the
// variable-ratio interpolator keeps 14 fraction bits between phases.
struct FsConverterRam
{
    // (L + 1) phase arrays of tapsPerPhase floats each. Phase p holds the
    // prototype taps p, p + L, p + 2L, ..., stored oldest-input first so that
    // they line up with a contiguous history window. Phase L is phase 0
    // advanced by one input sample.
    std::vector<float> phaseCoeffs;
    // Per channel a ring of ringMask + 1 samples, each sample written twice
    // (at i and at i + ring size), so that the newest tapsPerPhase samples are
    // always contiguous. The ring starts on a 64-byte line after kRingPad
    // floats of zeros and has as many after it, so that a window's offset
    // from a line is its ring index's (the same in every channel and every
    // run) and the aligned loads of a window's first and last lines stay in
    // the buffer (CFscBase::Ring).
    static constexpr uint32_t kRingPad = 16;
    std::vector<float, AlignedAllocator<float, 64>> history[CFirLpfBase::kMaxChannels];
    // For a rational converter at the AVX-512 level, or at the AVX2 level
    // with long phases (CFscBase::kMinAlignedTapsAvx2), whose outputs of one
    // phase lie a multiple of 16 inputs apart (M a multiple of 16), so that
    // a tile's windows share their offset from a line: room for every
    // phase's taps shifted by each offset s (0 to 15) into a span of
    // alignedSpan floats on a 64-byte line, phase p's at ((p x 16) + s) x
    // alignedSpan, zeros around them. A block is written when it is first
    // used (alignedReady): a stream uses one offset per phase, so most of the
    // room is never touched. Null otherwise.
    struct AlignedDelete
    {
        void operator()(float* p) const { ::operator delete (p, std::align_val_t{64}); }
    };
    std::unique_ptr<float[], AlignedDelete> alignedCoeffs;
    std::vector<bool> alignedReady;
    uint32_t alignedSpan = 0;
    uint32_t numChannels = 0;
    uint32_t writeIndex = 0;    // ring index of the newest input
    uint32_t phasePosition = 0; // carried from block to block
    uint32_t ringMask = 1023;
    uint32_t tapsPerPhase = 4;
    uint32_t oversampling = 1; // L
    uint32_t decimation = 1;   // M
    uint32_t fractionBits = 0;
    uint32_t positionStep = 1;
};

// The two phases of a 2x half-band oversampling filter (a prototype of odd
// length cut off at a quarter of the rate it is designed at): the taps at an
// even distance from the centre are zeros of the sinc, so one phase is the
// centre tap alone and the other holds every odd-distance tap.
struct HalfBandPhases
{
    bool active = false;
    uint32_t densePhase = 1;   // the phase of the odd-distance taps
    uint32_t denseOffset = 0;  // where its taps start in its phase array
    uint32_t denseTaps = 0;    // how many there are
    uint32_t centreOffset = 0; // the centre tap's place in the other phase's array
    // The centre tap and the dense phase's taps (oldest input first) in
    // double precision, as the design gives them, for the half-band runs
    // (FirKernels::HalfBandRun).
    double centreTap = 0.0;
    std::vector<double> denseCoeffs;
};

// Base of the polyphase stages. The designer is a COversamplingFilterCoeffs:
// it designs at fs x L, scales the taps by L and reports its delay in input
// samples.
class CFscBase : public CFirLpfBase
{
public:
    static constexpr int kMaxOversampling = 511;
    static constexpr uint32_t kMinRingSize = 1024;
    // The most outputs of one phase a tile computes together, and the ring
    // size up to which the ring grows to hold a tile's history.
    static constexpr uint32_t kMaxTileGroup = 4;
    static constexpr uint32_t kMaxTileRingSize = 16384;
    // The fewest taps per phase for which the AVX2 level computes from
    // aligned loads (FsConverterRam::alignedCoeffs).
    static constexpr uint32_t kMinAlignedTapsAvx2 = 256;

    explicit CFscBase(int channels);
    ~CFscBase() override;

    int GetOversamplingRate() const override { return static_cast<int>(m_ram.oversampling); }
    int GetDecimationRate() const override { return static_cast<int>(m_ram.decimation); }
    // Zeroes the history; write index and phase position 0.
    void Reset() override;

    using CFirLpfBase::SetFilterCoeffs;
    // Designs an N-tap prototype at fs x L (L limited to 1 .. 511, M at
    // least 1) and splits it into L + 1 phases of T taps, T = ceil(N / L)
    // rounded up to a multiple of 4. A 2x half-band design keeps its sinc's
    // zeros as exact zeros (the design's rounding leaves them near 1e-17),
    // and computes only the taps that are not, in double precision
    // (FirKernels::HalfBandRun), in every form. Resets.
    // False, and nothing changes, for a rate below 1.
    virtual bool SetFilterCoeffs(int length, int sampleRate, int cutoffHz, int L, int M, double gaindB);

    int GetOutputFrameCount(int numInputFrames) const override;
    void AlignOutputs(int frames) override;

    int GetNumChannels() const { return static_cast<int>(m_ram.numChannels); }
    int GetTapsPerPhase() const { return static_cast<int>(m_ram.tapsPerPhase); }
    int GetNumPhaseArrays() const { return static_cast<int>(m_ram.oversampling) + 1; }
    bool IsHalfBand() const { return m_halfBand.active; }
    uint32_t GetPositionStep() const { return m_ram.positionStep; }
    uint64_t GetPositionsPerInput() const
    {
        return static_cast<uint64_t>(m_ram.oversampling) << m_ram.fractionBits;
    }

protected:
    COversamplingFilterCoeffs& Designer();

    // The processing loops at an instruction-set level (kept within the
    // process's, CSimdLevel::Limit): Scalar for the plain forms. The caller
    // sets the control word.
    int RunConverter(const float* const* in, float* const* out, int n, SimdLevel level);
    int RunInterpolation(const float* const* in, float* const* out, int n, SimdLevel level);
    int RunOversampling(const float* const* in, float* const* out, int n, SimdLevel level);

    FsConverterRam m_ram;
    HalfBandPhases m_halfBand;

private:
    // The loops below are instantiated per level (the variable-ratio
    // interpolation has SSE2 and plain forms only; the tiles need AVX2).
    template <SimdLevel kLevel, bool kInterpolate>
    int RunPolyphase(const float* const* in, float* const* out, int n);
    // RunPolyphase's output `index` of every channel, d positions past the
    // newest input taken (its phase, and where kInterpolate its fraction
    // between that phase and the next).
    template <SimdLevel kLevel, bool kInterpolate>
    void DotPolyphaseFrame(uint64_t d, float* const* out, size_t index);
    // Output `index` of every channel between the phase taps c and the next
    // phase's, weighted 1 - f and f, over the window at ring index start
    // (the variable-ratio interpolation, SSE2 or plain).
    template <SimdLevel kLevel>
    void DotFrameBetweenPhases(const float* c, uint32_t start, float f, float* const* out, size_t index);
    template <SimdLevel kLevel>
    int RunOversamplingLoop(const float* const* in, float* const* out, int n);
    // Every phase of every input, one output at a time.
    template <SimdLevel kLevel>
    void RunPhasesLoop(const float* const* in, float* const* out, int n);
    // A half-band doubler, at every level: inputs are stored a stretch at a
    // time, and each phase's outputs over the stretch computed in one run.
    void RunHalfBandDoubling(const float* const* in, float* const* out, int n, SimdLevel level);
    // Output `index` of every channel: the phase taps c over the history
    // window that starts at ring index start.
    template <SimdLevel kLevel>
    void DotFrame(const float* c, uint32_t start, float* const* out, size_t index);
    // DotFrame of the phase at the AVX2 or AVX-512 level from its shifted
    // taps (FsConverterRam::alignedCoeffs), as the tiles compute it.
    template <SimdLevel kLevel>
    void DotFrameAligned(uint32_t phase, uint32_t start, float* const* out, size_t index);
    // Makes or frees the room for FsConverterRam::alignedCoeffs for the
    // design in place.
    void SetAlignedCoeffs();
    // The phase's taps shifted by the offset, written at their first use.
    const float* AlignedPhase(uint32_t phase, uint32_t offset);
    // A tile of g x L outputs of a stereo rational converter from position t
    // on (g up to kMaxTileGroup, as many whole rows of L as remain): outputs
    // j, j + L, j + 2L, ... share a phase, whose taps are read once for all
    // of them. Every output equals the one DotFrame computes. Takes the inputs the tile needs (u and next
    // as in RunPolyphase) and writes the outputs from index `produced` on.
    // Returns the outputs written; 0 where the tile does not apply.
    template <SimdLevel kLevel>
    int RunPhaseTile(const float* const* in, float* const* out, int produced, uint64_t t, uint64_t total,
                     uint64_t& u, int& next);
    template <SimdLevel kLevel, uint32_t kGroup>
    void DotPhaseTile(float* const* out, int produced, uint64_t t, int next);
    // The newest input and the phase of the outputs of a tile's first row,
    // taken one output after another.
    struct TileCursor;
    // Writes the left and right results y of a tile's output j of row g.
    void StoreTileOutput(float* const* out, int produced, uint32_t j, uint32_t g, const float* y) const;
    // DotPhaseTile's outputs of the first row from the cursor's on (and those
    // of the same phases below), kTileColumns at a time, while whole tiles of
    // columns fit in the row and the taps are aligned; returns how many
    // outputs of the row they took, the cursor moved past them.
    template <uint32_t kGroup>
    uint32_t DotColumnTiles(TileCursor& cursor, float* const* out, int produced, int next);
    // DotPhaseTile's output j of every row, the cursor's phase and newest
    // input that of the first row's.
    template <SimdLevel kLevel, uint32_t kGroup>
    void DotTileOutputs(const TileCursor& cursor, uint32_t j, float* const* out, int produced, int next);
    // At the AVX2 level with aligned taps, DotPhaseTile takes the outputs of
    // a row kTileColumns at a time: the columns of a tile whose first
    // outputs' newest inputs and phases are newest[k] and phase[k]. Their
    // windows in a row share the loads of their common lines
    // (FirKernels::DotColumnsAvxAligned) where they start at most
    // kMaxColumnShift lines after the first column's line. y receives row
    // g's column k at 2 (kTileColumns g + k), left then right; every output
    // equals the one DotFrameAligned computes.
    static constexpr uint32_t kTileColumns = 3;
    static constexpr uint32_t kMaxColumnShift = 2;
    static_assert(kMinAlignedTapsAvx2 / 16 > kMaxColumnShift + 2,
                  "every column must span more lines than the largest shift plus 2");
    template <uint32_t kGroup>
    void DotColumnTile(const uint64_t* newest, const uint64_t* phase, int next, float* y);
    // The history windows of one column of a tile: window 2g + channel is
    // that of the output g x L below the column's first. The first output's
    // newest input is input `newest` of the block, of which `next` are in
    // the rings.
    template <uint32_t kGroup>
    void TileWindows(const float** x, uint64_t newest, int next);

    // The ring of a channel (FsConverterRam::history past its padding).
    float* Ring(uint32_t channel) { return m_ram.history[channel].data() + FsConverterRam::kRingPad; }
    void PushInput(const float* const* in, int index);
    // Inputs first .. first + count - 1 into the rings, a run at a time.
    void PushInputs(const float* const* in, int first, int count);
    // How many inputs must be taken, from the upsampled position u just past
    // the newest input taken, for the output at `position` to have its
    // newest input: none where u lies beyond it.
    int InputsUpTo(uint64_t position, uint64_t u) const;
    void ResizeRings(uint32_t ringSize);
    // Grows or shrinks the rings for a design of tapsPerPhase taps a phase
    // and a decimation of M.
    void FitRings(uint32_t tapsPerPhase, uint32_t M);
    // Splits the design in place into m_ram's phases (phase p holds the taps
    // p, p + L, ..., the j-th at T - 1 - j); a half-band design's sinc zeros
    // are written as exact zeros.
    void SplitIntoPhases(uint32_t taps, bool halfBand);
    // m_halfBand of a half-band design of that many taps, split in place.
    void SetHalfBandPhases(uint32_t taps);
};
