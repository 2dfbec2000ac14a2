#!/usr/bin/env python3
"""Writes the result screen's template (resources/UIInterface/Settlement.template.json).

The screen is its own canvas (sorting order 40, above the battle's HUD), scaled to the screen's
height, so a wide phone gets room at the sides and a 4:3 tablet still fits the 860-wide window.
Element names are the ones the Settlement component finds. Run by hand and commit the output.
"""
import json
import os

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
TEXT, STEEL_LIGHT, GOLD, INK, ON_AMBER = "#E8ECEF", "#8C99A6", "#F5C542", "#0E1216", "#2A1A08"


def rect(anchor=(0.5, 0.5), pivot=None, size=(0, 0), pos=(0, 0), stretch=False):
    if stretch:
        return {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}
    r = {"anchorMin": list(anchor), "anchorMax": list(anchor), "sizeDelta": list(size), "anchoredPosition": list(pos)}
    if pivot:
        r["pivot"] = list(pivot)
    return r


def text(name, r, content, size=24, bold=False, color=TEXT, align="MiddleCenter", extra=()):
    c = [{"type": "Text", "text": content, "fontSize": size, "color": color, "alignment": align,
          "raycastTarget": False, **({"fontStyle": "Bold"} if bold else {})}]
    c.extend(extra)
    return {"name": name, "rect": r, "components": c}


def image(name, r, sprite, color=None, sliced=False, children=()):
    c = {"type": "Image", "sprite": sprite, "raycastTarget": False}
    if sliced:
        c["imageType"] = "Sliced"
    if color:
        c["color"] = color
    return {"name": name, "rect": r, "components": [c], "children": list(children)}


def button(name, r, kind, label_name, label, icon=None):
    label_color = ON_AMBER if kind == "Primary" else TEXT
    children = []
    if icon:
        children.append(image("Image_Icon", rect((0, 0.5), (0, 0.5), (40, 40), (22, 2)), "UI/Icons/" + icon,
                              color=label_color))
    inset = [-72, 0] if icon else [-24, 0]
    lr = {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": inset, "anchoredPosition": [24 if icon else 0, 2]}
    children.append(text(label_name, lr, label, 26, True, label_color))
    return {"name": name, "rect": r, "components": [
        {"type": "Image", "sprite": f"UI/Button/Button{kind}", "imageType": "Sliced"},
        {"type": "Button", **({"transition": "SpriteSwap", "pressedSprite": f"UI/Button/Button{kind}Pressed"}
                              if kind != "Confirm" else {})}],
        "children": children}


def stat_row(label_name, label, value_name, y):
    return {"name": "Row_" + value_name, "rect": rect((0.5, 1), (0.5, 1), (640, 44), (0, y)), "children": [
        text(label_name, {"anchorMin": [0, 0], "anchorMax": [0.62, 1], "sizeDelta": [0, 0]}, label, 24, False,
             STEEL_LIGHT, "MiddleLeft"),
        text(value_name, {"anchorMin": [0.62, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, "0", 30, True, TEXT,
             "MiddleRight"),
    ]}


shadow = {"type": "Shadow", "effectColor": INK + "B0", "effectDistance": [2, -2]}
# The window stands on the bottom edge and stays low enough that the top banner (about 125
# units of the 670 a 20:9 phone has) never covers its title.
window = image("Window", rect((0.5, 0), (0.5, 0), (860, 520), (0, 10)), "UI/Panel/Window", sliced=True, children=[
    text("Title_Win", rect((0.5, 1), (0.5, 1), (780, 56), (0, -10)), "MISSION COMPLETE", 40, True, TEXT,
         extra=[{"type": "TextVerticalGradientTwoColor", "colorTop": "#FFC46A", "colorBottom": "#F2A33A"}, shadow]),
    text("Title_Lose", rect((0.5, 1), (0.5, 1), (780, 56), (0, -10)), "MISSION FAILED", 40, True, "#D9453B",
         extra=[shadow]),
    image("Image_Divider", rect((0.5, 1), (0.5, 1), (700, 2), (0, -74)), "UI/Common/White", color="#3A4652"),
    stat_row("Text_LabelGameTime", "TIME LEFT", "Text_GameTime", -82),
    stat_row("Text_LabelKillNum", "KILLS", "Text_KillNum", -124),
    stat_row("Text_LabelHeadshotNum", "HEAD SHOTS", "Text_HeadshotNum", -166),
    {"name": "Reward", "rect": rect((0.5, 1), (0.5, 1), (640, 60), (0, -214)), "children": [
        text("Text_LabelReward", {"anchorMin": [0, 0], "anchorMax": [0.55, 1], "sizeDelta": [0, 0]}, "REWARD", 24,
             False, STEEL_LIGHT, "MiddleLeft"),
        image("Image_Coin", rect((1, 0.5), (1, 0.5), (44, 44), (-190, 0)), "UI/Icons/Coin", color=GOLD),
        text("Text_Reward", rect((1, 0.5), (1, 0.5), (180, 60), (0, 0)), "0", 40, True, GOLD, "MiddleRight",
             extra=[shadow]),
    ]},
    {"name": "Image_Defuse", "rect": rect((0.5, 1), (0.5, 1), (640, 48), (0, -278)), "children": [
        text("Text_LabelDefuse", {"anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0]}, "BOMBS DEFUSED",
             24, False, STEEL_LIGHT, "MiddleLeft"),
        image("Image_Bomb", rect((0.5, 0.5), (0.5, 0.5), (40, 40), (20, 0)), "UI/Icons/Bomb", color=TEXT),
        text("Text_DefuseNum", rect((0.5, 0.5), (0, 0.5), (90, 48), (48, 0)), "X0", 28, True, TEXT, "MiddleLeft"),
        image("Image_DefuseCoin", rect((1, 0.5), (1, 0.5), (36, 36), (-160, 0)), "UI/Icons/Coin", color=GOLD),
        text("Text_DefuseReward", rect((1, 0.5), (1, 0.5), (150, 48), (0, 0)), "0", 30, True, GOLD, "MiddleRight"),
    ]},
    button("Button_DoubleReward", rect((0, 0), (0, 0), (300, 72), (32, 106)), "Confirm", "Text_DoubleReward",
           "DOUBLE", "Video"),
    button("Button_Left", rect((0, 0), (0, 0), (220, 84), (32, 14)), "Secondary", "Text_Left", "MENU", "Back"),
    button("Button_Upgrade", rect((0.5, 0), (0.5, 0), (220, 84), (-40, 14)), "Secondary", "Text_Upgrade", "SHOP",
           "Shop"),
    button("Button_Replay", rect((1, 0), (1, 0), (290, 84), (-32, 14)), "Primary", "Text_Restart", "Replay"),
    button("Button_Next", rect((1, 0), (1, 0), (290, 84), (-32, 14)), "Primary", "Text_Continue", "Next"),
])
for b in window["children"]:
    if b["name"] in ("Button_Left", "Button_DoubleReward"):
        b["rect"]["pivot"] = [0, 0]
    if b["name"] in ("Button_Replay", "Button_Next"):
        b["rect"]["pivot"] = [1, 0]
    if b["name"] in ("Button_Upgrade",):
        b["rect"]["pivot"] = [0.5, 0]

# The trial offer sits in the window, above the next/replay button, so it fits a 4:3 screen.
try_weapon = image("TryWeaponPlane", rect((1, 0), (1, 0), (290, 72), (-32, 106)), "UI/Panel/PanelInset", sliced=True,
                   children=[
                       image("Image_Video", rect((0, 0.5), (0, 0.5), (36, 36), (14, 0)), "UI/Icons/Video",
                             color="#F2A33A"),
                       text("Text_TryWeapon", {"anchorMin": [0, 0.5], "anchorMax": [1, 1], "sizeDelta": [-74, 0],
                                               "anchoredPosition": [29, -2]}, "TRY FOR FREE", 20, True, TEXT,
                            "MiddleLeft"),
                       text("Text_TryWeaponName", {"anchorMin": [0, 0], "anchorMax": [1, 0.5], "sizeDelta": [-74, 0],
                                                   "anchoredPosition": [29, 4]}, "", 18, False, STEEL_LIGHT,
                            "MiddleLeft"),
                   ])
window["children"].append(try_weapon)

screen = {
    "name": "Settlement",
    "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
    "components": [
        {"type": "Canvas", "sortingOrder": 40},
        {"type": "CanvasScaler", "matchWidthOrHeight": 1},
        {"type": "Image", "sprite": "UI/Common/White", "color": INK + "C8"},
        {"type": "Settlement"},
    ],
    "children": [window],
}

out = os.path.join(ROOT, "resources", "UIInterface", "Settlement.template.json")
with open(out, "w", encoding="utf-8") as f:
    json.dump(screen, f, indent=1, ensure_ascii=False)
    f.write("\n")
print("wrote", out)
