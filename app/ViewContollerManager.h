#pragma once
// Tab managers: a list of child screens shown inside a container view, the
// variant that shows exactly one of them, and the four main tabs addressed by
// title.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

class RUXOViewController;

class ViewContollerManager {
  public:
    using ControllerPtr = std::shared_ptr<ui::ViewController>;

    // The list must exist; an empty one is allowed.
    explicit ViewContollerManager(std::vector<ControllerPtr> controllers);
    virtual ~ViewContollerManager();
    ViewContollerManager(const ViewContollerManager&) = delete;
    ViewContollerManager& operator=(const ViewContollerManager&) = delete;

    bool replaceViewControllerAtIndexWithNewViewCtrl(int index, ControllerPtr controller);
    bool showViewControllerWithin(ui::ViewController* vc, ui::View* container);
    bool hideViewControllerFrom(ui::ViewController* vc, ui::View* view);
    virtual void didReceiveMemoryWarning();
    void willRemove();
    const std::vector<ControllerPtr>& getChildCtrls() const { return arrChildViewCtrls; }

    bool manualFireVCEvent() const { return bManualFireVCEvent; }
    void setManualFireVCEvent(bool on) { bManualFireVCEvent = on; }
    bool needsViewAppearEvents() const { return needViewAppearFlag; }
    // Whether containers must send their child screens appearance events
    // themselves: on systems before 5.0 and on those that never forward them.
    static bool systemNeedsViewAppearEvents();

    // Numeric comparison of dotted versions ("4.3" < "5.0" < "5.0.1" < "10").
    static int compareVersions(const std::string& a, const std::string& b);

  protected:
    std::vector<ControllerPtr> arrChildViewCtrls;
    bool needViewAppearFlag = false;
    bool bManualFireVCEvent = false;
};

class SingleSelectionViewControllerManager : public ViewContollerManager {
  public:
    using ViewContollerManager::ViewContollerManager;
    // nullptr for a bad index.
    ui::ViewController* setSelectionWithin(int index, ui::View* container);
    ui::ViewController* getCurrentSelectedVC() const { return curSelectedVC; }

  protected:
    ui::ViewController* curSelectedVC = nullptr;  // points into the list
};

class RUXOViewContollerManager : public SingleSelectionViewControllerManager {
  public:
    static constexpr const char* kTitles[4] = {"RUXORooms", "RUXORanks", "RUXOMyFocus",
                                               "RUXOStore"};
    // Makes a fresh tab screen for an index (0 to 3) and this manager. The
    // defaults make the four tab classes; tests and the application replace
    // the tabs whose screens live in other libraries.
    using TabFactory = std::function<ControllerPtr(int index, RUXOViewContollerManager* mgr)>;
    static TabFactory& tabFactory();
    static TabFactory defaultTabFactory();
    // -1 for a title that is not one of the four.
    static int indexOfTitle(const std::string& title);

    RUXOViewContollerManager();

    ui::View* contentView = nullptr;       // not owned
    RUXOViewController* parent = nullptr;  // not owned

    void setSelection(const std::string& title);
    void hideCurSelection();
    void showCurSelection();
    void updateMyFocusView();
    ui::ViewController* getSubViewController(const std::string& title) const;
    RUXOViewController* getParentViewController() const { return parent; }
    void releaseView(const std::string& title);
    void releaseViewIfNotVisible(const std::string& title);
    void releaseAllViewIfNotVisible();
    void didReceiveMemoryWarning() override;

  private:
    ControllerPtr makeTab(int index);
};
