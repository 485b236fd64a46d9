// Texts that a form's code builds at run time, asked for by the text as written in the code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QObject>

namespace blanq {

// A non-visual component of a form. The form gives it its texts (Items) and calls Loaded once it has finished
// building itself; from then on the keys are frozen, so texts that replace Items later (a translation applied at run
// time) change the answers of Lookup but not the keys the code asks with. Texts are the program's 8-bit texts.
class TTextStorage : public QObject {
    Q_OBJECT

public:
    // The marker of an entry that has no text of its own.
    static constexpr std::string_view kUnused = "unused";

    // Both lists start empty; owner (the form) deletes the component with itself.
    explicit TTextStorage(QObject* owner = nullptr);

    // The current texts, one per entry.
    const std::vector<std::string>& Items() const { return items_; }
    // Copies texts into Items. The keys stay as they were loaded.
    void SetItems(std::vector<std::string> texts);

    // The keys: the texts Items held when loading finished.
    const std::vector<std::string>& Keys() const { return keys_; }

    // The after-loading notification: Keys becomes a copy of Items.
    void Loaded();

    // The current text of the first key equal to key regardless of case; key itself when no key matches, when Items
    // has no entry at that key's position, or when that entry is the marker "unused".
    std::string Lookup(std::string_view key) const;

private:
    std::vector<std::string> items_;
    std::vector<std::string> keys_;
};

}  // namespace blanq
