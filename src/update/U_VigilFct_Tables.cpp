// The interpreter of the rule tables and the pieces the tables share.
#include "update/U_VigilFct_Tables.h"

#include "sys/U_DovrelUtils.h"
#include "sys/U_UnicodeUtils.h"
#include "update/U_VigilFct_Text.h"

namespace blanq::rules {

namespace {

// Whether whole holds part, case-sensitive; part first, as in ContainsText.
bool ContainsCase(std::string_view part, std::string_view whole) {
    // The empty-part check is needed because find reports an empty text at position 0 of every
    // string, so without it an empty key would match everything.
    return !part.empty() && whole.find(part) != std::string_view::npos;
}

// What a rule without a result sets: its key without the outer spaces, and a trailing comma or "(" taken off, as
// in "Dell," or "Intel(".
std::string KeyResult(std::string_view key) {
    // For "Intel (" the first trim changes nothing, the bracket comes off to leave "Intel ", and
    // the second trim gives "Intel". Only one trailing character is dropped, so a key ending in
    // "(," keeps its "(".
    std::string text = TrimText(key);
    if (!text.empty() && (text.back() == ',' || text.back() == '(')) text.pop_back();
    return TrimText(text);
}

// The lambda holds the key as a view, not a copy, so the key's characters must outlive the
// condition, as literals and the named constants do. An empty key marks the condition open, which
// later disables the rule built on it.
Cond Simple(Subject subject, std::string_view key, bool (*matches)(std::string_view text, std::string_view key)) {
    return Cond([=](const RuleContext& context,
                    std::string_view value) { return matches(SubjectText(subject, context, value), key); },
                key, key.empty());
}

bool MatchStarts(std::string_view text, std::string_view key) { return StartsText(text, key); }
bool MatchStartsCase(std::string_view text, std::string_view key) { return StartsStr(text, key); }
// The arguments swap here: these tests take the text first, the contains helpers take the part
// first.
bool MatchHas(std::string_view text, std::string_view key) { return ContainsText(key, text); }
bool MatchHasCase(std::string_view text, std::string_view key) { return ContainsCase(key, text); }
bool MatchIs(std::string_view text, std::string_view key) { return SameTextAscii(text, key); }
bool MatchIsCase(std::string_view text, std::string_view key) { return text == key; }
bool MatchEnds(std::string_view text, std::string_view key) { return EndsText(text, key); }

// Touches A to Z only, whatever the locale, so the bytes of non-ASCII letters are compared
// exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualAt(std::string_view text, std::size_t at, std::string_view part, bool ignoreCase) {
    // Testing at first keeps the unsigned subtraction from wrapping round. With 5 characters, at 4
    // and a part of 2, only 1 is left, so there is no match.
    if (at > text.size() || part.size() > text.size() - at) return false;
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char a = text[at + i];
        const char b = part[i];
        if (ignoreCase ? LowerAscii(a) != LowerAscii(b) : a != b) return false;
    }
    return true;
}

}  // namespace

RuleFile DescribeFile(const std::string& normalisedPath) {
    // The values fill RuleFile by position, so their order must follow its fields.
    return {normalisedPath, FolderOfPath(normalisedPath), FileNameOfPath(normalisedPath),
            FileNameNoExt(normalisedPath)};
}

// The result is a view into the context or the value and is valid only as long as they are.
std::string_view SubjectText(Subject subject, const RuleContext& context, std::string_view value) {
    switch (subject) {
        case Subject::Value: return value;
        case Subject::Product: return context.product;
        case Subject::BaseName: return context.file.baseName;
        case Subject::FileName: return context.file.fileName;
        case Subject::Path: return context.file.path;
        case Subject::Folder: return context.file.folder;
        case Subject::Description: return context.rec.FileDescription;
        case Subject::Company: return context.rec.CompanyName;
        case Subject::FileVersion: return context.rec.FileVersion;
        case Subject::InternalName: return context.rec.InternalName;
        case Subject::LegalCopyright: return context.rec.LegalCopyright;
        case Subject::ProductName: return context.rec.ProductName;
        case Subject::ProductVersion: return context.rec.ProductVersion;
    }
    return {};
}

// ---- conditions ----

Cond::Cond(Test test, std::string_view key, bool open) : test_(std::move(test)), key_(key), open_(open) {}

// A named function has no key, yet the condition is not open: its rule stays active.
Cond::Cond(TestFunction test) : test_(test) {}

Cond operator&&(const Cond& a, const Cond& b) {
    // The key is taken from the left operand even when that one is empty, so a row without a
    // result must put the test that carries its key first.
    return Cond([a, b](const RuleContext& c, std::string_view v) { return a(c, v) && b(c, v); }, a.Key(),
                a.IsOpen() || b.IsOpen());
}

Cond operator||(const Cond& a, const Cond& b) {
    // One open side disables the whole alternative, even where the other side would match.
    return Cond([a, b](const RuleContext& c, std::string_view v) { return a(c, v) || b(c, v); }, a.Key(),
                a.IsOpen() || b.IsOpen());
}

Cond operator!(const Cond& a) {
    // Openness survives negation. Otherwise a test that fails for want of its text would turn true
    // for every value.
    return Cond([a](const RuleContext& c, std::string_view v) { return !a(c, v); }, a.Key(), a.IsOpen());
}

Cond On::Starts(std::string_view key) const { return Simple(subject, key, MatchStarts); }
Cond On::StartsCase(std::string_view key) const { return Simple(subject, key, MatchStartsCase); }
Cond On::Has(std::string_view key) const { return Simple(subject, key, MatchHas); }
Cond On::HasCase(std::string_view key) const { return Simple(subject, key, MatchHasCase); }
Cond On::Is(std::string_view key) const { return Simple(subject, key, MatchIs); }
Cond On::IsCase(std::string_view key) const { return Simple(subject, key, MatchIsCase); }
Cond On::Ends(std::string_view key) const { return Simple(subject, key, MatchEnds); }

Cond Starts(std::string_view key) { return On{Subject::Value}.Starts(key); }
Cond StartsCase(std::string_view key) { return On{Subject::Value}.StartsCase(key); }
Cond Has(std::string_view key) { return On{Subject::Value}.Has(key); }
Cond HasCase(std::string_view key) { return On{Subject::Value}.HasCase(key); }
Cond Is(std::string_view key) { return On{Subject::Value}.Is(key); }
Cond IsCase(std::string_view key) { return On{Subject::Value}.IsCase(key); }
Cond Ends(std::string_view key) { return On{Subject::Value}.Ends(key); }

bool ValueIsEmpty(const RuleContext&, std::string_view value) { return value.empty(); }

// ---- rules ----

Action TextOf(Subject subject) {
    return [subject](const RuleContext& context, const std::string& value) {
        return std::string(SubjectText(subject, context, value));
    };
}

Rule::Rule(Cond when) : open_(when.IsOpen()) {
    // The key and the open flag must be read before the condition is moved into when_.
    const std::string result = KeyResult(when.Key());
    result_ = [result](const RuleContext&, const std::string&) { return result; };
    when_ = std::move(when);
}

// An empty result text counts as unknown and makes the rule inert; a row meant to clear the value
// has to use ToEmpty. The result is held as a view, so its characters must outlive the rule.
Rule::Rule(Cond when, std::string_view result) : open_(when.IsOpen() || result.empty()) {
    result_ = [result](const RuleContext&, const std::string&) { return std::string(result); };
    when_ = std::move(when);
}

Rule::Rule(Cond when, ToEmptyResult) : open_(when.IsOpen()) {
    result_ = [](const RuleContext&, const std::string&) { return std::string(); };
    when_ = std::move(when);
}

Rule::Rule(Cond when, Action result) : result_(std::move(result)), open_(when.IsOpen()) { when_ = std::move(when); }

Rule::Rule(Cond when, ActionFunction result) : Rule(std::move(when), Action(result)) {}

// Leaves when_ unset, which Apply takes as a test that always passes.
Rule::Rule(Action result) : result_(std::move(result)) {}

Rule::Rule(ActionFunction result) : Rule(Action(result)) {}

Rule Rule::IfEmpty() const {
    // Works on a copy, so it can be chained to a rule inside a table row and the original stays
    // unrestricted.
    Rule copy = *this;
    copy.onlyWhenEmpty_ = true;
    return copy;
}

std::string Rule::Apply(const RuleContext& context, const std::string& value) const {
    // An open rule returns here before its test runs, so a condition with an empty key never
    // decides anything.
    if (open_ || (onlyWhenEmpty_ && !value.empty())) return value;
    if (when_ && !(*when_)(context, value)) return value;
    return result_(context, value);
}

std::string ApplyRules(const std::vector<Rule>& rules, const RuleContext& context, std::string value) {
    // Only the value changes from rule to rule. The context stays constant, so tests on other
    // subjects still see the file's original texts.
    for (const Rule& rule : rules) value = rule.Apply(context, value);
    return value;
}

RuleContext ProductRuleContext(const std::string& normalisedPath, const FileVersionInfoRec& rec, int nDesc, int nProd,
                               const RegistryReader* registry) {
    RuleContext context;
    context.file = DescribeFile(normalisedPath);
    context.rec = rec;
    context.nDesc = nDesc;
    context.nProd = nProd;
    context.registry = registry;
    return context;
}

// ---- shared pieces ----

std::string ReplaceAllText(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase) {
    // An empty from would match at every position without advancing, and the loop would never end.
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Replaced text is not searched again: "aaa" with "aa" replaced by "b" gives "ba".
        if (EqualAt(text, i, from, ignoreCase)) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool FileBesideExists(const RuleFile& file, std::string_view relative) {
    // Plain joining works because the folder keeps its trailing delimiter; relative must not begin
    // with one.
    return FileExistsNotEmpty(PathToWide(file.folder + std::string(relative)));
}

}  // namespace blanq::rules
