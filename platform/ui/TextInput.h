#pragma once
// Editable text: text fields (with secure entry), text views and the search
// bar. Typing goes through insertText / replaceCharactersInRange, which ask
// the delegate first, as a keyboard would. Ranges count UTF-16 units.
// Becoming first responder calls up the keyboard, resigning sends it away:
// it slides on the run loop's clock, announced as it starts (will show, will
// hide) and as it ends (did show, did hide), each with a KeyboardInfo.

#include <any>
#include <optional>

#include "platform/ui/ScrollView.h"

namespace ui {

inline constexpr const char* kKeyboardWillShowNotification = "KeyboardWillShow";
inline constexpr const char* kKeyboardDidShowNotification = "KeyboardDidShow";
inline constexpr const char* kKeyboardWillHideNotification = "KeyboardWillHide";
inline constexpr const char* kKeyboardDidHideNotification = "KeyboardDidHide";
// Where the keyboard of the landscape tablet covers the window when it is up.
inline Rect KeyboardFrame() {
    return Rect(0, 768 - 352, 1024, 352);
}
// The keyboard's slide: its length and curve, as the tablet's.
inline constexpr double kKeyboardSlideSeconds = 0.25;
inline constexpr unsigned kKeyboardSlideCurve = AnimationOptionCurveEaseInOut;

// What a keyboard announcement carries: the keyboard's frame in the window
// where the slide starts and where it ends (below the window when hidden),
// and the slide's length and curve (an AnimationOptionCurve value).
struct KeyboardInfo {
    Rect frameBegin, frameEnd;
    double animationDuration = kKeyboardSlideSeconds;
    unsigned animationCurve = kKeyboardSlideCurve;
};
// The announcement's info; one posted without it (by hand) reads as the
// keyboard coming up or going down whole over the usual slide.
KeyboardInfo KeyboardInfoOf(const std::any& userInfo, bool show);
// Where the keyboard shows now, mid-slide included; below the window when
// it is down.
Rect KeyboardPresentationFrame();

class TextField;

class TextFieldDelegate {
  public:
    virtual ~TextFieldDelegate() = default;
    virtual std::optional<bool> textFieldShouldBeginEditing(TextField*) { return std::nullopt; }
    virtual void textFieldDidBeginEditing(TextField*) {}
    virtual std::optional<bool> textFieldShouldEndEditing(TextField*) { return std::nullopt; }
    virtual void textFieldDidEndEditing(TextField*) {}
    virtual std::optional<bool> textFieldShouldChangeCharactersInRange(
        TextField*, size_t /*location*/, size_t /*length*/, const std::string& /*replacement*/) {
        return std::nullopt;
    }
    virtual std::optional<bool> textFieldShouldClear(TextField*) { return std::nullopt; }
    virtual std::optional<bool> textFieldShouldReturn(TextField*) { return std::nullopt; }
};

enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class KeyboardType {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    EmailAddress = 7
};
enum class ReturnKeyType { Default = 0, Go = 1, Next = 4, Search = 6, Send = 7, Done = 9 };
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

class TextField : public Control {
  public:
    TextField();
    explicit TextField(const Rect& frame);

    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    std::string placeholder;
    Font font = Font::System(17);
    Color textColor = Color::Black();
    TextAlignment textAlignment = TextAlignment::Left;
    TextBorderStyle borderStyle = TextBorderStyle::None;
    bool secureTextEntry = false;
    KeyboardType keyboardType = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    TextFieldViewMode clearButtonMode = TextFieldViewMode::Never;
    bool clearsOnBeginEditing = false;
    bool enablesReturnKeyAutomatically = false;
    ImagePtr background;
    ViewPtr leftView, rightView;
    TextFieldViewMode leftViewMode = TextFieldViewMode::Never,
                      rightViewMode = TextFieldViewMode::Never;
    TextFieldDelegate* delegate = nullptr;  // not owned
    bool isEditing() const { return editing_; }

    virtual Rect textRectForBounds(const Rect& bounds) const;
    virtual Rect editingRectForBounds(const Rect& bounds) const;
    virtual Rect placeholderRectForBounds(const Rect& bounds) const {
        return textRectForBounds(bounds);
    }

    // Keyboard input; false when the delegate refused it.
    bool insertText(const std::string& s);
    bool replaceCharactersInRange(size_t location, size_t length, const std::string& replacement);
    bool deleteBackward();
    // The return key: asks textFieldShouldReturn, then sends EditingDidEndOnExit.
    bool pressReturn();
    bool clear();
    // What the field shows: bullets in place of characters for secure entry.
    std::string displayText() const;

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesEnded(const TouchSet& t) override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;
    std::uint64_t contentSignature() const override;

  private:
    std::string text_;
    bool editing_ = false;
};

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
  public:
    virtual std::optional<bool> textViewShouldBeginEditing(TextView*) { return std::nullopt; }
    virtual void textViewDidBeginEditing(TextView*) {}
    virtual std::optional<bool> textViewShouldEndEditing(TextView*) { return std::nullopt; }
    virtual void textViewDidEndEditing(TextView*) {}
    virtual std::optional<bool> textViewShouldChangeTextInRange(TextView*, size_t, size_t,
                                                                const std::string&) {
        return std::nullopt;
    }
    virtual void textViewDidChange(TextView*) {}
};

class TextView : public ScrollView {
  public:
    TextView();
    explicit TextView(const Rect& frame);

    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    Font font = Font::System(12);
    Color textColor = Color::Black();
    TextAlignment textAlignment = TextAlignment::Left;
    bool editable = true;
    bool secureTextEntry = false;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    KeyboardType keyboardType = KeyboardType::Default;
    TextViewDelegate* textDelegate = nullptr;  // not owned
    bool isEditing() const { return editing_; }

    bool insertText(const std::string& s);
    bool replaceCharactersInRange(size_t location, size_t length, const std::string& replacement);
    bool deleteBackward();

    bool canBecomeFirstResponder() const override { return editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesEnded(const TouchSet& t) override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;

  private:
    std::string text_;
    bool editing_ = false;
};

class SearchBar;

class SearchBarDelegate {
  public:
    virtual ~SearchBarDelegate() = default;
    virtual std::optional<bool> searchBarShouldBeginEditing(SearchBar*) { return std::nullopt; }
    virtual void searchBarTextDidBeginEditing(SearchBar*) {}
    virtual void searchBarTextDidEndEditing(SearchBar*) {}
    virtual void searchBarTextDidChange(SearchBar*, const std::string&) {}
    virtual void searchBarSearchButtonClicked(SearchBar*) {}
    virtual void searchBarCancelButtonClicked(SearchBar*) {}
};

class SearchBar : public View, private TextFieldDelegate {
  public:
    SearchBar();
    explicit SearchBar(const Rect& frame);
    std::string text() const { return field_->text(); }
    void setText(const std::string& t) { field_->setText(t); }
    void setPlaceholder(const std::string& p) { field_->placeholder = p; }
    bool showsCancelButton = false;
    SearchBarDelegate* delegate = nullptr;  // not owned
    TextField* textField() const { return field_.get(); }
    // The search key of the keyboard.
    void pressSearch();
    void pressCancel();
    void layoutSubviews() override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;

  private:
    std::optional<bool> textFieldShouldBeginEditing(TextField*) override;
    void textFieldDidBeginEditing(TextField*) override;
    void textFieldDidEndEditing(TextField*) override;
    std::optional<bool> textFieldShouldReturn(TextField*) override;
    std::shared_ptr<TextField> field_;
};

}  // namespace ui
