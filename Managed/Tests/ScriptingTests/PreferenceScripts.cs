using System;
using QueltEngine;

namespace ScriptingTests
{
    // Preferences as a game stores and reads them; results as text.
    public static class PreferenceCalls
    {
        static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }

        public static string SetInt(string key, int value)
        {
            try
            {
                PlayerPrefs.SetInt(key, value);
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string SetFloat(string key, float value)
        {
            try
            {
                PlayerPrefs.SetFloat(key, value);
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string SetString(string key, string value)
        {
            try
            {
                PlayerPrefs.SetString(key, value);
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // Each kind of read with its default, then whether the key is there.
        public static string Read(string key)
        {
            return PlayerPrefs.GetInt(key, -7) + "|" +
                   PlayerPrefs.GetFloat(key, -7.5f).ToString(System.Globalization.CultureInfo.InvariantCulture) + "|" +
                   PlayerPrefs.GetString(key, "none") + "|" + (PlayerPrefs.HasKey(key) ? "has" : "missing");
        }

        public static string GetString(string key, string defaultValue)
        {
            return PlayerPrefs.GetString(key, defaultValue);
        }

        // A key holding an unpaired surrogate stores and reads back like any
        // other.
        public static string UnpairedSurrogateKey()
        {
            string key = "k" + (char)0xD800;
            string stored = SetInt(key, 41);
            return stored + "|" + PlayerPrefs.GetInt(key, -1) + "|" + (PlayerPrefs.HasKey(key) ? "has" : "missing");
        }

        public static void DeleteKey(string key) { PlayerPrefs.DeleteKey(key); }
        public static void DeleteAll()
        {
            PlayerPrefs.DeleteAll();
            PlayerPrefs.Save();
        }
    }
}
