#include "about/C_TextStorage.h"

#include <QString>

#include <utility>

namespace blanq {
namespace {

QString FromText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Unicode case folding, which covers Latin, Greek, Cyrillic and the other cased scripts alike. Language-specific
// casing (the Turkish dotted and dotless i) is deliberately not applied: a key written in the code must find its
// entry whatever language the user's session runs in.
bool EqualIgnoringCase(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

}  // namespace

TTextStorage::TTextStorage(QObject* owner) : QObject(owner) {}

void TTextStorage::SetItems(std::vector<std::string> texts) { items_ = std::move(texts); }

void TTextStorage::Loaded() { keys_ = items_; }

std::string TTextStorage::Lookup(std::string_view key) const {
    const QString wanted = FromText(key);
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (!EqualIgnoringCase(FromText(keys_[i]), wanted)) continue;
        if (i >= items_.size() || items_[i] == kUnused) break;
        return items_[i];
    }
    return std::string(key);
}

}  // namespace blanq
