// The service locator: app-wide singletons found by type.
#pragma once

#include <any>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace norvind::toolkit {

// Holds one pointer per type, keyed by the type it was registered as; registering the same type
// again replaces the pointer, and the locator never deletes what it holds.
class ServiceLocator {
public:
    template <typename T> void registerSingleton(T *instance)
    {
        entries_[std::type_index(typeid(T))] = instance;
    }
    template <typename T> T *get() const
    {
        const auto it = entries_.find(std::type_index(typeid(T)));
        if (it == entries_.end())
            throw std::logic_error(std::string("Nothing registered for ") + typeid(T).name());
        // This cast matches because registerSingleton<T> stored exactly a T* under T's key.
        return std::any_cast<T *>(it->second);
    }
    template <typename T> bool isRegistered() const
    {
        return entries_.count(std::type_index(typeid(T))) != 0;
    }
    // Forgets every registration without deleting the instances.
    void reset() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::type_index, std::any> entries_;
};

} // namespace norvind::toolkit
