/*
 * Lists provinces and opens or closes each one in place to show its cities. The whole city file is
 * read once into cityList; tableViewArray holds the rows now showing, and selectedAreaList the
 * provinces that are open. Selecting a province changes the last two together and reloads the
 * table, while selecting a city pops the screen and reports to the delegate. The three lists share
 * the same record objects, so membership is tested by pointer.
 */
#include "accounts/RUXOAreaViewController.h"

#include <algorithm>

#include "app/RUXOIconManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/NamedImages.h"
#include "service/JSONMapping.h"

RUXOAreaViewController::RUXOAreaViewController()
    : RUXOBaseViewController("RUXOAreaViewController") {}

// The table keeps plain pointers to this screen and may be held elsewhere, so both are cleared.
RUXOAreaViewController::~RUXOAreaViewController() {
    if (tableView) {
        tableView->dataSource = nullptr;
        tableView->setDelegate(nullptr);
    }
}

void RUXOAreaViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 620});
    root->setBackgroundColor(ui::Color::White());
    tableView = std::make_shared<ui::TableView>(ui::Rect{0, 0, 540, 620});
    tableView->dataSource = this;
    tableView->setDelegate(this);
    root->addSubview(tableView);
    setView(root);
}

void RUXOAreaViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle(plat::Localized("Area"));
    getCityList();
    tableView->reloadData();
}

// Rebuilds both lists from the bundled file. They are emptied first, so a file that is unreadable,
// too large or not a JSON array leaves them empty and the table shows one blank row.
void RUXOAreaViewController::getCityList() {
    cityList.clear();
    tableViewArray.clear();
    std::vector<uint8_t> bytes;
    std::string path = plat::Bundle::Main().PathForResource("city.json");
    if (!gfx::ReadFileBytes(path, bytes, kMaxCityFileBytes)) return;
    auto json = service::parseJSON(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!json || !json->is_array()) return;
    int position = 0;
    for (const auto& entry : *json) {
        // Counted before the entry is checked, so a skipped entry still uses up its number: with
        // ids absent, an object, a number and an object give cities 1 and 3.
        ++position;
        if (!entry.is_object()) continue;
        auto city = std::make_shared<service::CityInfo>();
        // Entry n is city n; a list without ids keeps that rule by position.
        city->cityId = service::jsonIntForKey(entry, "id", position);
        city->parentId = service::jsonIntForKey(entry, "parent_id");
        city->name = service::jsonTextForKey(entry, "name");
        cityList.push_back(city);
    }
    // A parentId of 0 marks a province; only these show at first, all closed.
    for (const auto& city : cityList)
        if (city->parentId == 0) tableViewArray.push_back(city);
}

int RUXOAreaViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    // An empty list still reports one row, which the cell method fills as a blank.
    return tableViewArray.empty() ? 1 : static_cast<int>(tableViewArray.size());
}

ui::TableViewCellPtr RUXOAreaViewController::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                            ui::IndexPath ip) {
    auto cell = tv->dequeueReusableCellWithIdentifier("cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "cell");
        auto line = std::make_shared<ui::ImageView>(ui::Rect{0, 42, 600, 2});
        line->setImage(gfx::ImageNamed("fj-line-1.png"));
        cell->contentView()->addSubview(line);
    }
    cell->selectionStyle = ui::TableViewCell::SelectionStyle::Gray;
    cell->textLabel()->setFont(ui::Font::System(15));
    // Covers the blank row of an empty list. Text, image and tag are reset because a reused cell
    // still carries those of its former row.
    if (ip.row < 0 || ip.row >= static_cast<int>(tableViewArray.size())) {
        cell->textLabel()->setText("");
        cell->imageView()->setImage(nullptr);
        cell->setTag(0);
        return cell;
    }
    const auto& city = tableViewArray[ip.row];
    cell->setTag(city->cityId);
    cell->textLabel()->setText(city->name.value_or(""));
    if (city->parentId == 0) {
        bool open = std::find(selectedAreaList.begin(), selectedAreaList.end(), city) !=
                    selectedAreaList.end();
        cell->imageView()->setImage(RUXOIconManager::scaleImageToSize(
            gfx::ImageNamed(open ? "arrowhead-2" : "arrowhead-1"), {14, 14}));
        // Set in both branches, since a reused cell may come from the other kind of row.
        cell->indentationLevel = 0;
    } else {
        cell->imageView()->setImage(nullptr);
        cell->indentationLevel = 4;
    }
    return cell;
}

void RUXOAreaViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* tv, ui::IndexPath ip) {
    // The blank row can be tapped too, and it has no record behind it.
    if (ip.row < 0 || ip.row >= static_cast<int>(tableViewArray.size())) return;
    auto city = tableViewArray[ip.row];
    if (city->parentId != 0) {
        auto self = shared_from_this();  // popping releases this screen
        if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
        // Called after the pop, so the delegate gets the city when this screen is already on its
        // way out.
        if (delegate) delegate->selectedCity(city);
        return;
    }
    // Collected from the full list in file order, for both opening and closing.
    std::vector<std::shared_ptr<service::CityInfo>> cities;
    for (const auto& c : cityList)
        if (c->parentId == city->cityId) cities.push_back(c);
    auto open = std::find(selectedAreaList.begin(), selectedAreaList.end(), city);
    if (open != selectedAreaList.end()) {
        selectedAreaList.erase(open);
        // Removes exactly this province's cities, wherever they stand; other open provinces keep
        // theirs.
        std::erase_if(tableViewArray, [&](const auto& c) {
            return std::find(cities.begin(), cities.end(), c) != cities.end();
        });
    } else {
        selectedAreaList.push_back(city);
        // Cities go right below their province: with rows A, B and a tap on A at row 0, they are
        // inserted at index 1, giving A, a1, a2, B.
        tableViewArray.insert(tableViewArray.begin() + ip.row + 1, cities.begin(), cities.end());
    }
    tv->reloadData();
}
