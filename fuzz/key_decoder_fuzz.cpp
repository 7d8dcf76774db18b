// The key decoder fed any bytes at any times.
//
// Input: chunks of [delay] [length] [length bytes]; a chunk arrives delay x 8
// milliseconds after the one before (0 to 2040 ms, so both the lone Esc's
// wait and a sequence's wait are crossed), and the decoder's deadline is
// honoured in between as the terminal back end honours it.
//
// Rules:
// - every key is well formed: a special key has no code and no glyph mark,
//   and only a code below 32 carries the glyph mark;
// - what waits for more bytes stays short, and a deadline always lies ahead
//   of the time of the feed that left it;
// - before its deadline nothing expires; at its deadline everything does;
// - the same bytes give the same keys whether they come in one piece or in
//   the input's chunks, as long as they all arrive at one moment.
#include <cstdint>
#include <string>
#include <vector>

#include "console/keyboard/key_decoder.h"
#include "fuzz/fuzz_support.h"

namespace kestrune {
namespace {

using fuzz::expect;

// The longest sequence the decoder keeps while it waits (a longer one is
// cut short, since it can only end as an unknown key).
constexpr std::size_t longest_pending = 32;

void check_keys(const std::vector<Keystroke>& keys) {
    for (const Keystroke& key : keys) {
        if (key.special != SpecialKey::none) {
            expect(key.code == 0 && !key.glyph, "a special key has no code");
        }
        if (key.glyph) expect(key.code < 32, "only codes below 32 carry the glyph mark");
    }
}

struct Chunk {
    std::int64_t delay_ms;
    std::string_view bytes;
};

std::vector<Chunk> chunks_of(fuzz::FuzzInput input) {
    std::vector<Chunk> chunks;
    while (!input.empty()) {
        std::int64_t delay = input.byte() * 8;
        std::string_view bytes = input.bytes(input.byte());
        chunks.push_back({delay, bytes});
    }
    return chunks;
}

// The chunks at their times, expiring deadlines as they pass.
void feed_in_time(const std::vector<Chunk>& chunks) {
    KeyDecoder decoder;
    std::vector<Keystroke> keys;
    std::int64_t now = 0;
    for (const Chunk& chunk : chunks) {
        const std::int64_t arrival = now + chunk.delay_ms;
        while (std::optional<std::int64_t> deadline = decoder_deadline(decoder)) {
            if (*deadline > arrival) break;
            const std::string before = decoder.pending;
            const std::size_t count = keys.size();
            decoder_expire(decoder, *deadline - 1, keys);
            expect(decoder.pending == before && keys.size() == count,
                   "nothing expires before its deadline");
            decoder_expire(decoder, *deadline, keys);
            expect(decoder.pending.empty(), "everything pending expires at its deadline");
        }
        now = arrival;
        decoder_feed(decoder, chunk.bytes, now, keys);
        expect(decoder.pending.size() <= longest_pending, "what waits stays short");
        if (std::optional<std::int64_t> deadline = decoder_deadline(decoder)) {
            expect(*deadline > now, "a deadline lies ahead of the feed that left it");
        }
    }
    check_keys(keys);
}

// The same bytes in one piece and in the chunks, all at one moment.
void feed_at_one_moment(const std::vector<Chunk>& chunks) {
    std::string all;
    KeyDecoder pieces;
    std::vector<Keystroke> piece_keys;
    for (const Chunk& chunk : chunks) {
        all += chunk.bytes;
        decoder_feed(pieces, chunk.bytes, 0, piece_keys);
    }
    KeyDecoder whole;
    std::vector<Keystroke> whole_keys;
    decoder_feed(whole, all, 0, whole_keys);
    expect(whole_keys == piece_keys, "the same bytes give the same keys however they are cut");
    // What waits may be kept in different lengths (a long sequence is cut
    // short once it passes the longest key), but it waits as long.
    expect(decoder_deadline(whole) == decoder_deadline(pieces),
           "the same bytes leave the same wait");
    decoder_expire(whole, sequence_timeout_ms, whole_keys);
    decoder_expire(pieces, sequence_timeout_ms, piece_keys);
    expect(whole_keys == piece_keys, "what waited expires the same way");
    check_keys(whole_keys);
}

}  // namespace
}  // namespace kestrune

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<kestrune::Chunk> chunks = kestrune::chunks_of({data, size});
    kestrune::feed_in_time(chunks);
    kestrune::feed_at_one_moment(chunks);
    return 0;
}
