// The one table the benchmark prints: per measurement Blanq's figure, each peer's figure and their ratio.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace blanq::bench {

// Which way a figure is good; it decides the words beside each ratio.
enum class Better { Lower, Higher };

struct Figure {
    std::string side;             // who was measured, and how
    std::optional<double> value;  // empty when the side was skipped or failed
    std::string remark;           // runs taken, or why there is no value
};

struct Measurement {
    std::string title;  // "(a) wipe 10000 files of 4 KiB"
    std::string unit;   // "µs/file"
    Better better = Better::Lower;
    std::string worseWord = "slower";
    std::string betterWord = "faster";
    Figure blanq;
    std::vector<Figure> peers;
};

class Report {
public:
    void Add(Measurement measurement) { measurements_.push_back(std::move(measurement)); }
    void Note(std::string text) { notes_.push_back(std::move(text)); }

    // The table, then the notes that say what each side did and what shaped the run.
    void Print(std::ostream& out) const;

private:
    std::vector<Measurement> measurements_;
    std::vector<std::string> notes_;
};

// A figure with the digits it deserves: 3 significant ones, never an exponent.
std::string FormatFigure(double value);

}  // namespace blanq::bench
