// The title menu: two items, the selected one on a coloured background.
#include "app/menu.h"

#include "app/keywait.h"
#include "platform/console.h"
#include "platform/pc.h"

namespace {

// The "\xFA" escapes end where a literal ends: a digit after one would be
// read as part of the escape.
constexpr char kJoinItemText[] = "|F[|8jo|7i|Fn\xFA|8tov|7ask|Fel]";
constexpr char kBackItemText[] = " |F[|8bac|7k|F\xFA" "2" "\xFA" "dos!] ";
static_assert(sizeof kJoinItemText - 1 == 29 && sizeof kBackItemText - 1 == 23, "the item texts with their codes");

constexpr uint8_t kCodeMark = '|';

constexpr int kJoinItem = 1;
constexpr int kBackItem = 2;
constexpr int kItemColumn = 31;
constexpr int kJoinRow = 13;
constexpr int kBackRow = 15;
constexpr int kJoinSelectedBackground = 1;  // blue
constexpr int kBackSelectedBackground = 4;  // red
constexpr int kUnselectedBackground = 0;

// Both items are redrawn, the join item first: the back item's leading blank
// then takes the white that ends the join item.
void DrawItems(int selection) {
    MoveCursor(kItemColumn, kJoinRow);
    SetBackground(selection == kJoinItem ? kJoinSelectedBackground : kUnselectedBackground);
    WriteColourCoded(JoinItemText);
    MoveCursor(kItemColumn, kBackRow);
    SetBackground(selection == kBackItem ? kBackSelectedBackground : kUnselectedBackground);
    WriteColourCoded(BackItemText);
}

}  // namespace

const TextSpan JoinItemText = kJoinItemText;
const TextSpan BackItemText = kBackItemText;

void WriteColourCoded(TextSpan text) {
    for (int i = 0; i < text.length; ++i) {
        const uint8_t c = text[i];
        if (c != kCodeMark) {
            WriteChar(c);
            continue;
        }
        if (i + 1 == text.length) return;  // a mark with no code after it
        switch (text[++i]) {
            case '7':
                SetForeground(7);
                break;
            case '8':
                SetForeground(8);
                break;
            case 'F':
                SetForeground(15);
                break;
            default:  // not a code: both characters are dropped
                break;
        }
    }
}

MenuChoice TitleMenu() {
    int menuSelection = kJoinItem;
    // Only the join item is drawn at first; the back item keeps the look the
    // title screen gave it until the selection first changes.
    MoveCursor(kItemColumn, kJoinRow);
    SetBackground(kJoinSelectedBackground);
    WriteColourCoded(JoinItemText);

    uint8_t code;
    do {
        code = WaitKey();
        if (code == pc::kExtendedKey) {
            code = WaitKey();
            // With two items, Up and Down each select the other one.
            if (code == pc::kScanUp || code == pc::kScanDown) {
                menuSelection = menuSelection == kJoinItem ? kBackItem : kJoinItem;
                DrawItems(menuSelection);
            }
        }
    } while (code != pc::kKeyEnter);

    return menuSelection == kJoinItem ? MenuChoice::Join : MenuChoice::Back;
}
