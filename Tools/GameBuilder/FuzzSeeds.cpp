#include "Tools/GameBuilder/FuzzSeeds.h"

#include "Runtime/Objects/Object.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <algorithm>

std::vector<ClassSeedFile> ListClassSeedFiles()
{
    dynamic_array<ClassIDType> classes(kMemTempAlloc);
    Object::FindAllDerivedClasses(ClassID(Object), classes, true);
    std::vector<int> ids(classes.begin(), classes.end());
    std::sort(ids.begin(), ids.end());
    std::vector<ClassSeedFile> seeds;
    for (int classID : ids)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
        if (rtti == nullptr || rtti->factory == nullptr)
            continue;
        const std::string name = std::string("class-") + Object::ClassIDToString(classID);
        seeds.push_back({name + ".assets", classID, true});
        seeds.push_back({name + "-no-trees.assets", classID, false});
    }
    return seeds;
}

bool WriteClassSeedFiles(const char* folder, QueltStr* error)
{
    GameBuilder builder;
    for (const ClassSeedFile& seed : ListClassSeedFiles())
    {
        Object* object = builder.CreateObject(seed.classID);
        if (object == nullptr)
            continue;
        SerializedFileWriteOptions options;
        options.typeTrees = seed.typeTrees;
        builder.SetFileOptions(seed.fileName.c_str(), options);
        builder.Place(seed.fileName.c_str(), *object);
    }
    return builder.WriteDataFolder(folder, error);
}
