#pragma once
// One cache file per news cache key in the "news" folder of the data root.
#include <QString>

struct NewsSnapshot;

QString newsCacheDir();
// <news folder>/cache_<key>.json with "/" and "\" in the key as "_"; an empty key is "default".
QString newsCachePath(const QString &key);
// False for a missing, empty, unparseable or dataless cache (`out` untouched).
bool loadNewsCache(const QString &key, NewsSnapshot &out);
// Writes a snapshot with data to the file of its cache key (else its source) atomically.
bool saveNewsCache(const NewsSnapshot &snapshot);
