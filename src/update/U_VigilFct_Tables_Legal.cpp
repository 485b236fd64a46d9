// Copyright lines and licence phrases, taken apart until only the holder's name is left: many programs have no
// company text and name their maker only in the copyright.
#include <algorithm>
#include <span>
#include <string>

#include "update/U_Version.h"
#include "update/U_VigilFct_Identity.h"
#include "update/U_VigilFct_Text.h"

namespace blanq {

namespace {

constexpr std::string_view kCopyrightSign = "©";
// Compared as whole words, so "by Foo" gives "Foo" while "Byte Labs" is kept whole.
constexpr std::string_view kLeadingMarks[] = {"C", "(C)", "copyright", "by"};
constexpr std::string_view kLeadingCopyrightPrefixes[] = {"(c)", "c)"};
// Neither "by" nor a lone "C" is listed, so a name whose last word is "C" keeps it.
constexpr std::string_view kTrailingMarks[] = {"(C)", "copyright"};

// An entry matches only at the very end of the text, so " under the GPL" misses a text that closes
// with a full stop; that form needs its own entry.
constexpr std::string_view kLicenceSuffixes[] = {
    " under GNU General Public License",
    " under the GPL",
    " under the GNU Public License (GPL)",
    " under GNU General Public License.",
    " under the GPL.",
    " under the GNU Public License (GPL).",
    "Freeware licensed under GPL",
    "This file is set under the General Public License.",
    "GNU General Public License v2",
    "Gnu General Public License (GPL, Copyleft)",
    ". This software is licensed under the terms of the GNU General Public License.",
};

constexpr std::string_view kRightsReservedPhrases[] = {
    " All Rights Reserved.", " All Rights Reserved", " All Rigths Reserved.",
    " All Rigths Reserved",  ".All Rights Reserved",
};

// The copyright sign comes as one character here; the forms that spell it in UTF-8 behind an 8-bit code page are
// the same text, so both entries of each pair match the same values.
constexpr std::string_view kCopyrightPrefixes[] = {
    "©",
    "Copyrights ©",
    "Copyright©",
    "Copyright(c)",
    "Copyright\xC2\xA9",
    "Copyrights \xC2\xA9",
    "Copyright(r)",
    "Copyright?",
    "All rights reserved worldwide",
    "All Rights Reserved (C)",
    "All rights reserved",
    "(C)All rights reserved",
    "All rights reserverd",
    "All Rights Reversed",
    "\xC2\xA9",
    "©",
};

constexpr std::string_view kRightsSuffixes[] = {
    "All rights reserved.",
    "All right reserved.",
    "Some right reserved.",
    "No rights reserved.",
    "This software is protected by international and romanian copyright and trade laws.",
};

// The bound is exclusive: 1991 counts as a year, 1990 does not.
constexpr int kYearAfter = 1990;
constexpr std::size_t kYearLength = 4;

// Text that is no number comes out as 0, which fails both tests below.
int NumberOf(std::string_view text) { return ParseInteger32(text).value_or(0); }

bool IsYearLike(std::string_view word) { return word.size() == kYearLength && NumberOf(word) > kYearAfter; }

bool IsTwoDigitNumber(std::string_view word) { return word.size() == 2 && NumberOf(word) > 0; }

bool SameAsAny(std::string_view word, std::span<const std::string_view> marks) {
    for (const std::string_view mark : marks)
        if (SameTextAscii(word, mark)) return true;
    return false;
}

// The first word goes with the delimiter after it.
void DropFirstWord(std::string& s, std::size_t wordLength) { s.erase(0, std::min(s.size(), wordLength + 1)); }

// The last word goes with the delimiter before it.
void DropLastWord(std::string& s, std::size_t wordLength) {
    // The arithmetic is signed because a word that fills the whole text gives -1, where an
    // unsigned length would wrap to a huge value.
    s = LeftText(s, static_cast<int>(s.size()) - static_cast<int>(wordLength) - 1);
}

void StripRightsReserved(std::string& s, std::string_view phrase) {
    // The field keeps the blank after its comma, as the phrases do: "Foo, All Rights Reserved"
    // loses 20 characters and the comma, 24 - 20 - 1 = 3, which leaves "Foo".
    const std::string lastCommaField = ExtractField(s, CountFields(s, ",") - 1, ",");
    if (SameTextAscii(lastCommaField, phrase)) DropLastWord(s, lastCommaField.size());
    // A closing full stop makes the last field empty, so the sentence is the one before it; the
    // stop is put back for the comparison.
    const std::string dotSentence = ExtractField(s, CountFields(s, ".") - 2, ".") + ".";
    if (SameTextAscii(dotSentence, phrase)) DropLastWord(s, dotSentence.size());
    if (SameTextAscii(RightText(s, static_cast<int>(phrase.size())), phrase)) DropLastWord(s, phrase.size());
}

// One pass cuts at most one year from the front, so "2005-2009 Foo" becomes "2009 Foo" here and
// "Foo" in the next pass.
std::string StripOnce(std::string s) {
    if (!s.empty() && s.back() == ',') s.pop_back();
    if (!s.empty() && s.front() == ',') s.erase(0, 1);

    std::string w = ExtractField(s, 0, " -");
    if (SameAsAny(w, kLeadingMarks) || w == kCopyrightSign || w == ",") DropFirstWord(s, w.size());
    for (const std::string_view prefix : kLeadingCopyrightPrefixes) s = RemovePrefixText(s, prefix);

    // The comma ends a word here, so "2009, Foo" yields "2009" and not "2009,"; the blank left in
    // front goes with the trim below.
    w = ExtractField(s, 0, " -,");
    if (IsYearLike(w)) DropFirstWord(s, w.size());

    // Without a slash the first field would be the whole text, and a four-letter name would be
    // dropped. "09/2010 Foo" becomes "2010 Foo".
    if (s.find('/') != std::string::npos) {
        w = ExtractField(s, 0, "/");
        if (w.size() == kYearLength || IsTwoDigitNumber(w)) DropFirstWord(s, w.size());
    }

    w = ExtractField(s, CountFields(s, " -") - 1, " -");
    if (SameAsAny(w, kTrailingMarks) || w == kCopyrightSign || w == ",")
        DropLastWord(s, w.size());
    else if (IsYearLike(w))
        DropLastWord(s, w.size());
    else if (IsTwoDigitNumber(w))
        DropLastWord(s, w.size());

    // "Foo 2005 - 2009" has just become "Foo 2005 -"; the dash must go before the next pass can
    // see 2005 as the last word.
    if (s.size() > 1 && s.back() == '-') s.pop_back();

    for (const std::string_view suffix : kLicenceSuffixes)
        if (s.size() >= suffix.size() && EndsText(s, suffix)) s.erase(s.size() - suffix.size());
    // The phrases are compared with the exact end of the text, so blanks left by earlier cuts go
    // first.
    s = TrimText(s);

    for (const std::string_view phrase : kRightsReservedPhrases) StripRightsReserved(s, phrase);
    s = TrimText(s);

    if (s.size() > 1) {
        if (s.front() == '-') s.erase(0, 1);
        if (!s.empty() && s.back() == '-') s.pop_back();
    }

    // "Foo Ltd 2009." ends in a year and its full stop.
    if (s.size() > kYearLength + 1 && s.back() == '.' &&
        IsYearLike(std::string_view(s).substr(s.size() - kYearLength - 1, kYearLength)))
        s.erase(s.size() - kYearLength - 1);

    for (const std::string_view prefix : kCopyrightPrefixes) s = RemovePrefixText(s, prefix);
    for (const std::string_view suffix : kRightsSuffixes) s = RemoveSuffixText(s, suffix);
    return s;
}

}  // namespace

// Repeats the pass until it changes nothing, since each cut can bring another mark or year to an
// end of the text. The loop ends because the steps only take characters away.
std::string StripLegalPhrases(std::string text) {
    std::string s = std::move(text);
    for (;;) {
        std::string next = StripOnce(s);
        if (next == s) return next;
        s = std::move(next);
    }
}

}  // namespace blanq
