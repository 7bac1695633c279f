// Bridge to the app's Java activity: look up a static method by class path, name and
// signature, then call it. On a desktop there is no Java side: the app registers
// receivers under the same triple, and a lookup of anything else finds nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

struct JavaMethod {
    std::string classPath;
    std::string name;
    std::string signature;
    std::function<void()> receiver;
};

struct JavaCall {
    std::string classPath;
    std::string name;
    std::string signature;
};

class JavaBridge {
public:
    void registerStaticMethod(const std::string& classPath, const std::string& name,
                              const std::string& signature, std::function<void()> receiver);
    // False when no such method exists.
    bool findStaticMethod(const std::string& classPath, const std::string& name,
                          const std::string& signature, JavaMethod& out) const;
    // Calls a method found above (a no-argument, no-result static method).
    void callStaticVoid(const JavaMethod& method);

    const std::vector<JavaCall>& calls() const { return calls_; }

private:
    std::vector<JavaMethod> methods_;
    std::vector<JavaCall> calls_;
};

}  // namespace engine
