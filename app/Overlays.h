#pragma once
// Owners of a progress overlay used as loading indicator, toast and progress
// bar, and the text field with wider margins.

#include <memory>
#include <string>

#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextInput.h"

class LoadingView {
  public:
    LoadingView(ui::View* parentView, const std::string& text);
    ~LoadingView();
    void show();
    void hide();
    void setText(const std::string& text);
    void showWhileExecutingOnTarget(std::function<void()> work);
    // Leaves the rectangle open to touches while loading.
    void showWithHole(const ui::Rect& hole);
    ui::ProgressHUD* hud() const { return hud_.get(); }

  private:
    std::shared_ptr<ui::ProgressHUD> hud_;
};

class ToastView {
  public:
    static constexpr int kTag = 99999;
    ToastView(ui::View* parentView, const std::string& text);
    ~ToastView();
    // Shown now, hidden 3 s later; the overlay stays in its parent until then.
    void show();
    void setYOffset(int offset);
    ui::ProgressHUD* hud() const { return hud_.get(); }

  private:
    std::shared_ptr<ui::ProgressHUD> hud_;
};

class ProgressView {
  public:
    explicit ProgressView(ui::View* parentView);
    ~ProgressView();
    void show(const std::string& text);
    void hide();
    ui::ProgressBar* getProgressView() const;
    ui::ProgressHUD* hud() const { return hud_.get(); }

  private:
    std::shared_ptr<ui::ProgressHUD> hud_;
};

class RUXOUITextField : public ui::TextField {
  public:
    using ui::TextField::TextField;
    ui::Rect textRectForBounds(const ui::Rect& b) const override;
    ui::Rect editingRectForBounds(const ui::Rect& b) const override;
};
