// What the app asks of the operating system: a modal message box and opening an
// address outside the app. The desktop build uses SDL; tests and the headless mode
// use RecordingSystemUi.
#pragma once

#include <cstddef>
#include <string>
#include <vector>
#include <utility>

#include "engine/recent.h"

namespace engine {

// True for an http or https address with something after the scheme and no spaces or
// control characters: the only kind of address the game ever hands to a browser.
bool isWebAddress(const std::string& url);

class SystemUi {
public:
    virtual ~SystemUi() = default;
    virtual void showMessageBox(const std::string& title, const std::string& message) = 0;
    virtual void openUrl(const std::string& url) = 0;
};

// Keeps the latest message boxes and opened addresses (kKept of each), shows nothing.
class RecordingSystemUi : public SystemUi {
public:
    static constexpr std::size_t kKept = 1000;

    struct MessageBox {
        std::string title;
        std::string message;
    };
    void showMessageBox(const std::string& title, const std::string& message) override {
        messageBoxes_.push_back({title, message});
    }
    void openUrl(const std::string& url) override { urls_.push_back(url); }

    const std::vector<MessageBox>& messageBoxes() const { return messageBoxes_.entries(); }
    const std::vector<std::string>& urls() const { return urls_.entries(); }
    std::size_t droppedMessageBoxes() const { return messageBoxes_.dropped(); }

private:
    Recent<MessageBox> messageBoxes_{kKept};
    Recent<std::string> urls_{kKept};
};

}  // namespace engine
