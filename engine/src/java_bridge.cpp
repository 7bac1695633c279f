// The desktop stand-in for the Java side: receivers registered by class, name and signature.
#include "engine/java_bridge.h"

namespace engine {

void JavaBridge::registerStaticMethod(const std::string& classPath, const std::string& name,
                                      const std::string& signature, std::function<void()> receiver) {
    methods_.push_back({classPath, name, signature, std::move(receiver)});
}

// Takes the first exact match of all three strings in registration order, so a second registration
// of the same triple is never reached. On a miss, out is left untouched.
bool JavaBridge::findStaticMethod(const std::string& classPath, const std::string& name,
                                  const std::string& signature, JavaMethod& out) const {
    for (const auto& m : methods_) {
        if (m.classPath == classPath && m.name == name && m.signature == signature) {
            out = m;
            return true;
        }
    }
    return false;
}

void JavaBridge::callStaticVoid(const JavaMethod& method) {
    // Recorded before the receiver runs, so calls made from inside it are listed after this one,
    // and a method without a receiver still leaves a record.
    calls_.push_back({method.classPath, method.name, method.signature});
    if (method.receiver) method.receiver();
}

}  // namespace engine
