/*
 * Lays out the collected measurements as an aligned text table, followed by the notes. Printing
 * takes two passes: all cells are first turned into text, then the widest cell of each column sets
 * the padding, so nothing is printed before all rows exist. Widths are counted in characters and
 * not bytes, because units and headings hold multi-byte signs. Ratios and their wording are worked
 * out per peer, and only where both sides have a figure.
 */
#include "Report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace blanq::bench {
namespace {

// Print addresses cells by number: 2 is the figure, 4 the ratio, 5 the verdict. A new column means
// changing those too.
constexpr std::size_t kColumns = 7;
constexpr std::size_t kNoteWidth = 110;
using Row = std::array<std::string, kColumns>;

// Terminal columns of a UTF-8 text; every character here (µ, ×, ÷) takes one.
std::size_t Width(const std::string& text) {
    // Counts each byte that does not continue a UTF-8 character: "µs" is three bytes, the second a
    // continuation, so its width is 2.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Keeps about three digits: 123.4 gives "123", 12.34 gives "12.3" and 1.234 gives "1.23".
std::string FormatRatio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, ratio >= 100 ? "%.0f" : ratio >= 10 ? "%.1f" : "%.2f", ratio);
    return text;
}

// "3.1× slower" for a ratio of Blanq's figure to a peer's, read the way the figure is good.
std::string Verdict(const Measurement& m, double ratio) {
    // Written as a negated test so that NaN is caught along with zero and negative ratios; the
    // cell then stays blank.
    if (!(ratio > 0) || !std::isfinite(ratio)) return {};
    if (std::fabs(ratio - 1.0) < 0.05) return "about even";
    const bool blanqAhead = m.better == Better::Lower ? ratio < 1.0 : ratio > 1.0;
    // The factor is turned to be above 1 whichever side leads: where lower is better, a ratio of
    // 0.25 reads "4.00× faster" with the default words.
    const double factor = ratio > 1.0 ? ratio : 1.0 / ratio;
    return FormatRatio(factor) + "× " + (blanqAhead ? m.betterWord : m.worseWord);
}

// A note as a list item, broken between words to fit the width; continuation lines are indented under the text.
std::string Wrapped(const std::string& note, std::size_t width) {
    std::string out = "-";
    std::size_t column = 1;
    std::size_t start = 0;
    while (start < note.size()) {
        std::size_t end = note.find(' ', start);
        if (end == std::string::npos) end = note.size();
        const std::string word = note.substr(start, end - start);
        // At the start of a line the column is 1, so a word longer than the width is not pushed
        // down again but stands whole on its line. At width 110 and column 104, a word of 5 still
        // fits and one of 6 wraps.
        if (column > 2 && column + 1 + Width(word) > width) {
            out += "\n ";
            column = 1;
        }
        out += ' ';
        out += word;
        column += 1 + Width(word);
        start = end + 1;
    }
    return out + '\n';
}

}  // namespace

// Picks the decimals by size: 1234.6 gives "1235", 12.34 gives "12.3", 0.0567 gives "0.057". Below
// 1 there are three decimals however small the value, so 0.0004 prints as "0.000".
std::string FormatFigure(double value) {
    char text[48];
    const double magnitude = std::fabs(value);
    const int decimals = magnitude >= 100 ? 0 : magnitude >= 10 ? 1 : magnitude >= 1 ? 2 : 3;
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void Report::Print(std::ostream& out) const {
    std::vector<Row> rows;
    rows.push_back({"Measurement", "Side", "Figure", "Unit", "Blanq÷peer", "Blanq is", "Remark"});
    std::vector<std::size_t> groupStarts;
    for (const Measurement& m : measurements_) {
        groupStarts.push_back(rows.size());
        const Figure& b = m.blanq;
        rows.push_back(
            {m.title, b.side, b.value ? FormatFigure(*b.value) : "-", b.value ? m.unit : "", "", "", b.remark});
        for (const Figure& p : m.peers) {
            Row row{"", p.side, p.value ? FormatFigure(*p.value) : "-", p.value ? m.unit : "", "", "", p.remark};
            // The peer's figure is the divisor, so it must be above zero; otherwise both ratio
            // cells stay blank.
            if (b.value && p.value && *p.value > 0) {
                const double ratio = *b.value / *p.value;
                row[4] = FormatRatio(ratio);
                row[5] = Verdict(m, ratio);
            }
            rows.push_back(std::move(row));
        }
    }

    std::array<std::size_t, kColumns> widths{};
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], Width(row[c]));
    }
    std::size_t total = 0;
    for (const std::size_t w : widths) total += w + 2;

    const auto printRow = [&](const Row& row) {
        std::string line;
        for (std::size_t c = 0; c < kColumns; ++c) {
            // Figures and ratios line up on the right, words on the left.
            const bool right = c == 2 || c == 4;
            // Cannot go below zero, since the widths were taken as the maximum over these same
            // rows.
            const std::string pad(widths[c] - Width(row[c]), ' ');
            line += right ? pad + row[c] : row[c] + (c + 1 < kColumns ? pad : "");
            if (c + 1 < kColumns) line += "  ";
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    };

    // The total counts a gap of two after every column, but none follows the last.
    const std::string rule(total - 2, '-');
    printRow(rows[0]);
    out << rule << '\n';
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // A blank line parts the measurements; the first one needs none, as it follows the rule.
        if (i != 1 && std::find(groupStarts.begin(), groupStarts.end(), i) != groupStarts.end()) out << '\n';
        printRow(rows[i]);
    }
    out << rule << '\n';
    out << "Blanq÷peer is Blanq's figure divided by the peer's; times (µs, ms, s) and MiB: lower is better, MB/s: "
           "higher is better.\n";
    if (!notes_.empty()) {
        out << "\nNotes:\n";
        for (const std::string& note : notes_) out << Wrapped(note, kNoteWidth);
    }
}

}  // namespace blanq::bench
