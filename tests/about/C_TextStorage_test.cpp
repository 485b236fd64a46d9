#include "about/C_TextStorage.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace blanq {
namespace {

using Texts = std::vector<std::string>;

const Texts kAboutTexts = {"关于", "应用程序名称:", "版本:"};

TEST(TextStorageLookup, AnswersByTheKeysFrozenWhenLoadingFinished) {
    struct Case {
        const char* name;
        Texts loaded;                   // Items when the form finished loading
        std::optional<Texts> replaced;  // Items assigned afterwards, at run time
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"stored key gives its text", kAboutTexts, std::nullopt, "版本:", "版本:"},
        {"unknown key gives itself", kAboutTexts, std::nullopt, "帮助", "帮助"},
        {"empty storage gives the key", {}, std::nullopt, "版本:", "版本:"},
        {"Latin case ignored, stored case kept", {"Version:", "Name:"}, std::nullopt, "vERSION:", "Version:"},
        {"Cyrillic case ignored", {"Версия:"}, std::nullopt, "ВЕРСИЯ:", "Версия:"},
        {"no folding beyond case", {"Version:"}, std::nullopt, "Version", "Version"},
        {"first of two equal keys wins", {"Name", "NAME"}, std::nullopt, "name", "Name"},
        {"first of two keys wins after replacing", {"Name", "Name"}, Texts{"first", "second"}, "Name", "first"},
        {"replaced text at the key's position", kAboutTexts, Texts{"About", "Application name:", "Version:"},
         "版本:", "Version:"},
        {"new texts are no keys", kAboutTexts, Texts{"About", "Application name:", "Version:"}, "Version:", "Version:"},
        {"replaced by unused gives the key", kAboutTexts, Texts{"About", "unused", "Version:"},
         "应用程序名称:", "应用程序名称:"},
        {"unused loaded gives the key", {"unused", "Other"}, std::nullopt, "UNUSED", "UNUSED"},
        {"only exactly unused is the marker", kAboutTexts, Texts{"Unused", "unused ", "Version:"}, "关于", "Unused"},
        {"only exactly unused is the marker, trailing blank", kAboutTexts, Texts{"Unused", "unused ", "Version:"},
         "应用程序名称:", "unused "},
        {"fewer texts: key beyond the end gives itself", kAboutTexts, Texts{"About"}, "版本:", "版本:"},
        {"fewer texts: key inside still answers", kAboutTexts, Texts{"About"}, "关于", "About"},
        {"no texts at all gives the key", kAboutTexts, Texts{}, "关于", "关于"},
        {"empty key finds an empty entry", {"", "x"}, Texts{"filled", "y"}, "", "filled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTextStorage storage;
        storage.SetItems(c.loaded);
        storage.Loaded();
        if (c.replaced) storage.SetItems(*c.replaced);
        EXPECT_EQ(storage.Lookup(c.key), c.text);
        EXPECT_EQ(storage.Keys(), c.loaded);
    }
}

TEST(TextStorageLookup, BeforeLoadingFinishedThereAreNoKeys) {
    TTextStorage storage;
    storage.SetItems({"Version:"});
    EXPECT_TRUE(storage.Keys().empty());
    storage.SetItems({"Versión:"});
    // With no keys frozen yet, the key itself comes back although the item now reads "Versión:".
    EXPECT_EQ(storage.Lookup("Version:"), "Version:");
    storage.Loaded();
    // Loaded takes the items of the last SetItems; the earlier "Version:" leaves no key behind.
    EXPECT_EQ(storage.Keys(), Texts{"Versión:"});
    EXPECT_EQ(storage.Lookup("VERSIÓN:"), "Versión:");
}

TEST(TextStorageOwnership, GoesWithItsOwner) {
    auto owner = std::make_unique<QObject>();
    auto* storage = new TTextStorage(owner.get());
    EXPECT_EQ(storage->parent(), owner.get());
    EXPECT_TRUE(storage->Items().empty());
    EXPECT_TRUE(storage->Keys().empty());
    const QObject* gone = nullptr;
    QObject::connect(storage, &QObject::destroyed, [&](QObject* o) { gone = o; });
    // Deleting the parent deletes the storage, so from here on its pointer serves only as an
    // address to compare.
    owner.reset();
    EXPECT_EQ(gone, storage);
}

}  // namespace
}  // namespace blanq
