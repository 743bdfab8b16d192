#pragma once

#include "OnThreads.h"

#include <algorithm>
#include <string>
#include <vector>

// The text of a long table (one row per spectral line) built by several
// threads at once, each a run of rows, and joined in row order: the same
// bytes as one thread writes.
namespace ParallelRows {

// Fewer rows than this are not worth a thread.
constexpr int rowsPerThread = 4000;

// appendRow(text, i) appends row i, for i = first..last.
template <typename AppendRow>
std::string build(int first, int last, int threads, std::size_t bytesPerRow, AppendRow appendRow)
{
    const int rows = std::max(last - first + 1, 0);
    const int pieces = std::max(1, std::min(threads, rows / rowsPerThread));
    std::vector<std::string> texts(pieces);
    onThreads(pieces, [&](int piece) {
        const int from = first + static_cast<int>(static_cast<long long>(rows) * piece / pieces);
        const int to = first + static_cast<int>(static_cast<long long>(rows) * (piece + 1) / pieces) - 1;
        texts[piece].reserve(static_cast<std::size_t>(to - from + 1) * bytesPerRow);
        for (int i = from; i <= to; ++i)
            appendRow(texts[piece], i);
    });
    std::string text = std::move(texts[0]);
    for (int piece = 1; piece < pieces; ++piece)
        text += texts[piece];
    return text;
}

} // namespace ParallelRows
