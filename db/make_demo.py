#!/usr/bin/python3
"""Writes db/demo.sql: a small demo wholesaler loaded on top of db/schema.sql.

    /usr/bin/python3 db/make_demo.py            # writes db/demo.sql beside it

The output is deterministic (fixed seed, no clock): run it again after a
change and commit both files. Dates in the output are written relative to the
day the file is loaded (CURDATE() - INTERVAL n DAY), so the demo always shows
recent vouchers, expiries in the coming weeks and this year's price changes.

The history is simulated in order, so every derived figure agrees with the
vouchers the way the postings would have left it: product stock and its boxes
and loose units, the stock journal, the unsold remainders of purchase batches
(oldest batch first), customer and supplier balances (what the balance repair
recomputes), the cash total before each cash entry, seller 1's sales total,
the favourites and the voucher counter.
"""

import os
import random
import re
from decimal import Decimal, ROUND_HALF_UP

SEED = 20240611
rng = random.Random(SEED)

CENT = Decimal("0.01")


def money(x):
    return Decimal(x).quantize(CENT, rounding=ROUND_HALF_UP)


# ---------------------------------------------------------------------------
# SQL literals
# ---------------------------------------------------------------------------

def q(s):
    if s is None:
        return "NULL"
    return "'" + str(s).replace("\\", "\\\\").replace("'", "''") + "'"


def n(x):
    return "NULL" if x is None else str(x)


def ts(day, hh=0, mm=0):
    """A date and time `day` days from the load day (negative: in the past)."""
    base = f"CURDATE() - INTERVAL {-day} DAY" if day <= 0 else f"CURDATE() + INTERVAL {day} DAY"
    return f"TIMESTAMP({base}, '{hh:02d}:{mm:02d}:00')"


def dt(day):
    """A date `day` days from the load day."""
    return f"(CURDATE() - INTERVAL {-day} DAY)" if day <= 0 else f"(CURDATE() + INTERVAL {day} DAY)"


def cajas_unidades(qty, upc):
    """Boxes-units text of a non-negative quantity: boxes, '-', loose units."""
    if upc == qty:
        return "1-0"
    if upc > qty:
        return f"0-{qty}"
    boxes = qty // upc
    return f"{boxes}-{qty - boxes * upc}"


def split(stock, upc):
    """Whole boxes and loose units as the database computes them (toward zero)."""
    boxes = int(stock / upc)
    return boxes, stock - boxes * upc


# ---------------------------------------------------------------------------
# Master data
# ---------------------------------------------------------------------------

LOCALIDADES = [
    (1, "Rosario"), (2, "Funes"), (3, "Roldán"), (4, "Granadero Baigorria"),
    (5, "Villa Gobernador Gálvez"), (6, "Pérez"), (7, "Cañada de Gómez"),
]

DEPOSITOS = [(1, "Central", "CEN"), (2, "Anexo", "ANX"), (3, "Cámara de frío", "CFR")]

# id, name, shelf life in days of a purchased batch (None: no expiry), warehouse
CATEGORIAS = [
    (1, "Almacén", (240, 540), 1),
    (2, "Infusiones", (300, 600), 1),
    (3, "Bebidas", (150, 360), 2),
    (4, "Lácteos", (18, 60), 3),
    (5, "Golosinas", (150, 300), 1),
    (6, "Galletitas", (90, 200), 1),
    (7, "Conservas", (500, 900), 1),
    (8, "Limpieza", None, 2),
    (9, "Perfumería", None, 2),
    (10, "Descartables", None, 2),
    (11, "Congelados", (90, 180), 3),
    (12, "Mascotas", (200, 400), 2),
]
CAT = {c[0]: c for c in CATEGORIAS}

VENDEDORES = [
    # seller 1 ("Mostrador") comes with the schema
    (2, "Carlos Benítez", 1), (3, "Mariela Sosa", 1), (4, "Julián Ferreyra", 1),
    (5, "Ramiro Núñez", 0),
]

# id, name, town, phone, colour (r, g, b), layout (cod, desc, precio, bulto, fila), categories
PROVEEDORES = [
    (1, "Alimentos La Calandria S.A.", 1, "0341 555-0101", (255, 255, 255), (1, 2, 4, 3, 2), [1, 7, 12]),
    (2, "Distribuidora Ñandubay S.R.L.", 5, "0341 555-0102", (255, 215, 0), (1, 2, 3, 0, 5), [2, 6, 1]),
    (3, "Bebidas del Litoral Norte S.R.L.", 4, "0341 555-0103", (0, 191, 255), (2, 3, 5, 4, 3), [3]),
    (4, "Lácteos Cuatro Vientos S.A.", 7, "03471 555-0104", (144, 238, 144), (1, 2, 3, 4, 2), [4, 11]),
    (5, "Golosinas Tío Pancho S.R.L.", 1, "0341 555-0105", (255, 160, 122), (1, 3, 4, 2, 4), [5, 6]),
    (6, "Química Serrana S.A.", 6, "0341 555-0106", (238, 130, 238), (1, 2, 3, 0, 2), [8]),
    (7, "Perfumería Mayorista del Sur S.R.L.", 1, "0341 555-0107", (255, 182, 193), (2, 1, 3, 4, 6), [9, 8]),
    (8, "Papelera El Ceibo S.A.", 3, "0341 555-0108", (210, 180, 140), (1, 2, 3, 0, 1), [10]),
]
PROV = {p[0]: p for p in PROVEEDORES}
PREFIJO = {1: "LC", 2: "NB", 3: "BLN", 4: "CV", 5: "TP", 6: "QS", 7: "PMS", 8: "EC"}

# category -> list of (description, short name, units per box, unit cost)
CATALOGO = {
    1: [
        ("Arroz largo fino 1kg", "Arroz LF 1kg", 10, 1290),
        ("Arroz largo fino 500g", "Arroz LF 500g", 20, 690),
        ("Arroz doble carolina 1kg", "Arroz DC 1kg", 10, 1450),
        ("Arroz parboil 1kg", "Arroz parboil 1kg", 10, 1520),
        ("Arroz integral 1kg", "Arroz integral", 10, 1680),
        ("Fideos spaghetti 500g", "Spaghetti 500g", 20, 860),
        ("Fideos tirabuzón 500g", "Tirabuzón 500g", 20, 860),
        ("Fideos mostachol 500g", "Mostachol 500g", 20, 860),
        ("Fideos moñito 500g", "Moñito 500g", 20, 860),
        ("Fideos codito 500g", "Codito 500g", 20, 860),
        ("Fideos tallarín 500g", "Tallarín 500g", 20, 880),
        ("Fideos guiseros 500g", "Guiseros 500g", 20, 840),
        ("Fideos dedalitos 500g", "Dedalitos 500g", 20, 840),
        ("Fideos cabello de ángel 500g", "Cabello ángel", 20, 900),
        ("Harina 000 1kg", "Harina 000", 10, 780),
        ("Harina 0000 1kg", "Harina 0000", 10, 860),
        ("Harina leudante 1kg", "Harina leudante", 10, 1150),
        ("Polenta instantánea 500g", "Polenta 500g", 20, 720),
        ("Azúcar común 1kg", "Azúcar 1kg", 10, 1090),
        ("Azúcar impalpable 250g", "Azúcar impalp.", 24, 640),
        ("Sal fina 500g", "Sal fina", 20, 480),
        ("Sal gruesa 1kg", "Sal gruesa", 10, 560),
        ("Aceite de girasol 900ml", "Aceite gir. 900", 12, 2180),
        ("Aceite de girasol 1,5L", "Aceite gir. 1,5L", 6, 3350),
        ("Aceite mezcla 900ml", "Aceite mezcla", 12, 1890),
        ("Aceite de oliva 500ml", "Aceite oliva", 12, 6900),
        ("Vinagre de alcohol 1L", "Vinagre alcohol", 12, 720),
        ("Vinagre de manzana 500ml", "Vinagre manzana", 12, 980),
        ("Lentejas secas 400g", "Lentejas 400g", 20, 1150),
        ("Porotos alubia 400g", "Porotos alubia", 20, 1250),
        ("Garbanzos 400g", "Garbanzos 400g", 20, 1320),
        ("Arvejas secas 400g", "Arvejas secas", 20, 690),
        ("Puré de tomate 520g", "Puré tomate", 12, 820),
        ("Tomate triturado 520g", "Tomate triturado", 12, 870),
        ("Mayonesa 250g", "Mayonesa 250g", 24, 1060),
        ("Mayonesa 500g", "Mayonesa 500g", 12, 1890),
        ("Ketchup 250g", "Ketchup 250g", 24, 990),
        ("Mostaza 250g", "Mostaza 250g", 24, 860),
        ("Caldo de verdura x12", "Caldo verdura", 24, 1180),
        ("Caldo de gallina x12", "Caldo gallina", 24, 1180),
        ("Sopa crema de zapallo", "Sopa zapallo", 24, 790),
        ("Pan rallado 500g", "Pan rallado", 20, 950),
        ("Premezcla para pizza 500g", "Premezcla pizza", 12, 1240),
        ("Levadura seca 10g x2", "Levadura seca", 40, 520),
        ("Bizcochuelo vainilla 540g", "Bizcochuelo", 12, 1790),
        ("Gelatina frutilla 25g", "Gelatina frut.", 40, 430),
        ("Flan vainilla 60g", "Flan vainilla", 40, 470),
        ("Copos de maíz 300g", "Copos maíz", 12, 1690),
        ("Avena arrollada 400g", "Avena 400g", 20, 980),
        ("Pimentón dulce 25g", "Pimentón 25g", 50, 390),
        ("Orégano 25g", "Orégano 25g", 50, 420),
        ("Provenzal 25g", "Provenzal 25g", 50, 440),
        ("Ají molido 25g", "Ají molido", 50, 410),
        ("Comino molido 25g", "Comino 25g", 50, 450),
        ("Nuez moscada 10g", "Nuez moscada", 50, 520),
        ("Fécula de maíz 500g", "Fécula maíz", 20, 1190),
        ("Grasa vacuna 500g", "Grasa vacuna", 20, 1390),
        ("Aderezo César 250g", "Aderezo César", 24, 1490),
        ("Salsa golf 250g", "Salsa golf", 24, 1050),
        ("Salsa de soja 150ml", "Salsa soja", 24, 990),
        ("Fideos para sopa 300g", "Fideos sopa", 20, 650),
        ("Ñoquis de papa 500g", "Ñoquis 500g", 12, 1450),
        ("Pure de papas instantáneo 125g", "Puré instant.", 24, 890),
    ],
    2: [
        ("Yerba mate tradicional 1kg", "Yerba trad. 1kg", 10, 4350),
        ("Yerba mate tradicional 500g", "Yerba trad. 500", 20, 2280),
        ("Yerba mate suave 1kg", "Yerba suave 1kg", 10, 4490),
        ("Yerba mate con palo 500g", "Yerba c/palo 500", 20, 2150),
        ("Yerba compuesta hierbas 500g", "Yerba compuesta", 20, 2390),
        ("Té común x25 saquitos", "Té x25", 24, 690),
        ("Té de manzanilla x25", "Manzanilla x25", 24, 760),
        ("Té de boldo x25", "Boldo x25", 24, 780),
        ("Mate cocido x50", "Mate cocido x50", 24, 1450),
        ("Café molido 250g", "Café molido", 12, 3900),
        ("Café instantáneo 170g", "Café instant.", 12, 5100),
        ("Cacao en polvo 360g", "Cacao 360g", 12, 2350),
        ("Edulcorante líquido 200ml", "Edulcorante", 12, 1850),
    ],
    3: [
        ("Gaseosa cola 2,25L", "Cola 2,25L", 8, 2480),
        ("Gaseosa cola 1,5L", "Cola 1,5L", 6, 1890),
        ("Gaseosa cola 500ml", "Cola 500ml", 12, 1050),
        ("Gaseosa cola sin azúcar 2,25L", "Cola light 2,25L", 8, 2480),
        ("Gaseosa lima limón 2,25L", "Lima limón 2,25L", 8, 2390),
        ("Gaseosa naranja 2,25L", "Naranja 2,25L", 8, 2390),
        ("Gaseosa pomelo 1,5L", "Pomelo 1,5L", 6, 1690),
        ("Agua tónica 1,5L", "Tónica 1,5L", 6, 1790),
        ("Agua mineral sin gas 2L", "Agua s/gas 2L", 6, 980),
        ("Agua mineral sin gas 500ml", "Agua s/gas 500", 12, 620),
        ("Agua mineral con gas 1,5L", "Agua c/gas 1,5L", 6, 960),
        ("Soda en sifón 2L", "Soda sifón 2L", 6, 850),
        ("Jugo en polvo naranja x20", "Jugo polvo nar.", 20, 310),
        ("Jugo en polvo multifruta x20", "Jugo polvo mult.", 20, 310),
        ("Jugo de naranja 1L", "Jugo naranja 1L", 12, 1390),
        ("Jugo de durazno 1L", "Jugo durazno 1L", 12, 1390),
        ("Cerveza rubia lata 473ml", "Cerveza rubia", 24, 1290),
        ("Cerveza negra lata 473ml", "Cerveza negra", 24, 1390),
        ("Cerveza rubia 1L retornable", "Cerveza 1L ret.", 12, 1650),
        ("Vino tinto de mesa 1L", "Vino tinto 1L", 12, 1490),
        ("Vino blanco de mesa 1L", "Vino blanco 1L", 12, 1490),
        ("Vino tinto malbec 750ml", "Malbec 750", 6, 3900),
        ("Vino tinto cabernet 750ml", "Cabernet 750", 6, 3700),
        ("Amargo serrano 1L", "Amargo 1L", 6, 3400),
        ("Aperitivo rojo 750ml", "Aperitivo rojo", 6, 4200),
        ("Bebida isotónica 500ml", "Isotónica 500", 12, 1150),
        ("Bebida energizante 250ml", "Energizante", 24, 1350),
        ("Agua saborizada pomelo 1,5L", "Saborizada pom.", 6, 1190),
        ("Agua saborizada naranja 1,5L", "Saborizada nar.", 6, 1190),
        ("Gaseosa cola 354ml lata", "Cola lata", 24, 990),
        ("Sidra 720ml", "Sidra 720", 6, 2300),
        ("Vino rosado 750ml", "Rosado 750", 6, 3500),
        ("Jugo de manzana 1L", "Jugo manzana 1L", 12, 1390),
        ("Soda sin sifón 1,5L", "Soda 1,5L", 6, 690),
    ],
    4: [
        ("Leche entera sachet 1L", "Leche entera 1L", 12, 1180),
        ("Leche descremada sachet 1L", "Leche desc. 1L", 12, 1180),
        ("Leche larga vida entera 1L", "Leche LV 1L", 12, 1450),
        ("Leche chocolatada 1L", "Chocolatada 1L", 12, 1850),
        ("Yogur bebible frutilla 1L", "Yogur beb. frut.", 12, 1990),
        ("Yogur bebible vainilla 1L", "Yogur beb. vain.", 12, 1990),
        ("Yogur firme frutilla 120g", "Yogur firme frut", 24, 690),
        ("Yogur con cereales 160g", "Yogur c/cereal", 24, 980),
        ("Queso rallado 150g", "Queso rallado", 20, 2150),
        ("Queso cremoso horma kg", "Queso cremoso kg", 4, 7800),
        ("Queso en barra kg", "Queso barra kg", 4, 8900),
        ("Queso untable 290g", "Queso untable", 12, 2100),
        ("Manteca 200g", "Manteca 200g", 20, 2250),
        ("Margarina 200g", "Margarina 200g", 20, 1150),
        ("Crema de leche 200ml", "Crema 200ml", 24, 1390),
        ("Dulce de leche 400g", "Dulce leche 400", 24, 1690),
        ("Dulce de leche 1kg", "Dulce leche 1kg", 12, 3700),
        ("Ricota 500g", "Ricota 500g", 12, 1850),
        ("Postre de chocolate 120g", "Postre choc.", 24, 760),
        ("Flan con dulce de leche 120g", "Flan c/ddl", 24, 790),
        ("Leche en polvo entera 800g", "Leche polvo 800", 12, 7400),
        ("Queso crema 180g", "Queso crema", 12, 1690),
        ("Yogur firme vainilla 120g", "Yogur firme vain", 24, 690),
        ("Crema chantilly 200ml", "Chantilly 200", 24, 1590),
    ],
    5: [
        ("Alfajor simple chocolate", "Alfajor simple", 40, 380),
        ("Alfajor triple chocolate", "Alfajor triple", 24, 690),
        ("Alfajor triple blanco", "Alfajor tri. bl.", 24, 690),
        ("Alfajor de maicena", "Alfajor maicena", 24, 450),
        ("Alfajor de fruta", "Alfajor fruta", 24, 410),
        ("Chocolate con leche 100g", "Choc. leche 100", 20, 1650),
        ("Chocolate amargo 100g", "Choc. amargo 100", 20, 1790),
        ("Chocolate con almendras 100g", "Choc. almendras", 20, 1990),
        ("Caramelos masticables 800g", "Caramelos mast.", 12, 3100),
        ("Caramelos de miel 800g", "Caramelos miel", 12, 3250),
        ("Chupetines x24", "Chupetines x24", 12, 2400),
        ("Chicles menta x20", "Chicles menta", 24, 1100),
        ("Chicles frutilla x20", "Chicles frutilla", 24, 1100),
        ("Turrón de maní x25", "Turrón maní x25", 12, 2900),
        ("Bombones surtidos 120g", "Bombones 120g", 12, 2950),
        ("Barra de cereal frutilla", "Barra cereal fr.", 20, 420),
        ("Barra de cereal chocolate", "Barra cereal ch.", 20, 420),
        ("Gomitas frutales 100g", "Gomitas 100g", 24, 690),
        ("Pastillas de menta", "Pastillas menta", 30, 350),
        ("Confites de chocolate 40g", "Confites 40g", 24, 590),
        ("Obleas bañadas 30g", "Obleas bañadas", 36, 320),
        ("Maní con chocolate 80g", "Maní c/choc.", 24, 890),
        ("Pastillas frutales", "Pastillas frut.", 30, 350),
        ("Garrapiñada 100g", "Garrapiñada", 20, 990),
        ("Huevo de chocolate 25g", "Huevo choc.", 24, 790),
        ("Caramelos ácidos 800g", "Caramelos ácidos", 12, 3150),
        ("Chocolate en rama 46g", "Chocolate rama", 24, 790),
    ],
    6: [
        ("Galletitas de agua 300g", "Galle. agua 300", 20, 990),
        ("Galletitas de agua integrales 200g", "Galle. agua int.", 20, 1050),
        ("Galletitas crackers 200g", "Crackers 200g", 20, 1150),
        ("Galletitas dulces vainilla 150g", "Galle. vainilla", 30, 690),
        ("Galletitas rellenas chocolate 118g", "Rellenas choc.", 36, 720),
        ("Galletitas rellenas frutilla 118g", "Rellenas frut.", 36, 720),
        ("Galletitas surtidas 400g", "Surtidas 400g", 16, 1790),
        ("Galletitas de salvado 200g", "Salvado 200g", 20, 1090),
        ("Obleas rellenas 100g", "Obleas 100g", 24, 590),
        ("Bizcochos de grasa 200g", "Bizcochos grasa", 20, 850),
        ("Tostadas de arroz 150g", "Tostadas arroz", 20, 1190),
        ("Tostadas clásicas 200g", "Tostadas 200g", 20, 1050),
        ("Vainillas 160g", "Vainillas 160g", 24, 890),
        ("Budín marmolado 215g", "Budín marmolado", 12, 1490),
        ("Budín de limón 215g", "Budín limón", 12, 1490),
        ("Magdalenas x6", "Magdalenas x6", 12, 1350),
        ("Pan dulce con frutas 400g", "Pan dulce 400g", 12, 3200),
        ("Galletitas de limón 150g", "Galle. limón", 30, 690),
        ("Galletitas con chips 160g", "Galle. chips", 30, 990),
        ("Bay biscuits 200g", "Bay biscuits", 20, 1150),
        ("Grisines 200g", "Grisines 200g", 20, 890),
    ],
    7: [
        ("Atún al natural 170g", "Atún natural", 24, 2350),
        ("Atún en aceite 170g", "Atún aceite", 24, 2350),
        ("Caballa en aceite 300g", "Caballa 300g", 24, 2650),
        ("Sardinas en aceite 125g", "Sardinas 125g", 24, 1650),
        ("Arvejas en lata 300g", "Arvejas lata", 24, 690),
        ("Choclo cremoso 300g", "Choclo cremoso", 24, 890),
        ("Choclo en granos 300g", "Choclo granos", 24, 920),
        ("Jardinera 300g", "Jardinera", 24, 780),
        ("Lentejas en lata 300g", "Lentejas lata", 24, 850),
        ("Garbanzos en lata 300g", "Garbanzos lata", 24, 890),
        ("Tomate perita en lata 400g", "Tomate perita", 24, 910),
        ("Duraznos en almíbar 820g", "Duraznos almíbar", 12, 2450),
        ("Ensalada de frutas 820g", "Ensalada frutas", 12, 2650),
        ("Aceitunas verdes 200g", "Aceitunas verdes", 24, 1350),
        ("Aceitunas negras 200g", "Aceitunas negras", 24, 1490),
        ("Palmitos 400g", "Palmitos 400g", 12, 3900),
        ("Mermelada de durazno 454g", "Mermelada dur.", 12, 1590),
        ("Mermelada de frutilla 454g", "Mermelada frut.", 12, 1690),
        ("Mermelada de ciruela 454g", "Mermelada cir.", 12, 1590),
        ("Dulce de batata 500g", "Dulce batata", 12, 1290),
        ("Dulce de membrillo 500g", "Dulce membrillo", 12, 1350),
        ("Champiñones en lata 200g", "Champiñones", 24, 1890),
    ],
    8: [
        ("Lavandina 1L", "Lavandina 1L", 12, 650),
        ("Lavandina 2L", "Lavandina 2L", 8, 1090),
        ("Lavandina en gel 700ml", "Lavandina gel", 12, 1150),
        ("Detergente limón 300ml", "Detergente 300", 24, 690),
        ("Detergente limón 750ml", "Detergente 750", 12, 1390),
        ("Jabón en polvo 800g", "Jabón polvo 800", 12, 2350),
        ("Jabón en polvo 3kg", "Jabón polvo 3kg", 4, 7900),
        ("Jabón líquido para ropa 3L", "Jabón líq. 3L", 4, 8400),
        ("Suavizante para ropa 900ml", "Suavizante 900", 12, 1490),
        ("Limpiador de pisos lavanda 900ml", "Limp. pisos lav.", 12, 1090),
        ("Limpiador de pisos pino 900ml", "Limp. pisos pino", 12, 1090),
        ("Desengrasante de cocina 500ml", "Desengrasante", 12, 1690),
        ("Limpiavidrios 500ml", "Limpiavidrios", 12, 1450),
        ("Esponja doble faz x3", "Esponja x3", 24, 890),
        ("Lana de acero x10", "Lana acero x10", 24, 590),
        ("Trapo de piso gris", "Trapo piso", 24, 950),
        ("Rejilla de cocina", "Rejilla", 24, 590),
        ("Bolsas de residuo 50x70 x10", "Bolsas 50x70", 30, 690),
        ("Bolsas de residuo 60x90 x10", "Bolsas 60x90", 30, 990),
        ("Insecticida en aerosol 360cc", "Insecticida 360", 12, 3300),
        ("Pastillas para inodoro x2", "Pastillas inod.", 24, 1290),
        ("Guantes de látex talle M", "Guantes M", 24, 1190),
        ("Escoba plástica", "Escoba", 6, 3400),
        ("Secador de piso 40cm", "Secador 40cm", 6, 2900),
        ("Fósforos x10 cajas", "Fósforos x10", 20, 1090),
        ("Cera para pisos 900ml", "Cera pisos", 12, 2150),
        ("Quitamanchas 500ml", "Quitamanchas", 12, 2350),
        ("Cloro en pastillas x10", "Cloro pastillas", 12, 3900),
        ("Desodorante de ambientes 360cc", "Desod. ambiente", 12, 2190),
        ("Balde plástico 10L", "Balde 10L", 6, 3300),
    ],
    9: [
        ("Shampoo 400ml", "Shampoo 400", 12, 2950),
        ("Acondicionador 400ml", "Acondic. 400", 12, 2950),
        ("Jabón de tocador 125g", "Jabón tocador", 48, 690),
        ("Jabón de tocador glicerina 90g", "Jabón glicerina", 48, 590),
        ("Jabón líquido de manos 250ml", "Jabón manos", 12, 1490),
        ("Crema dental 90g", "Crema dental 90", 24, 1450),
        ("Cepillo dental medio", "Cepillo dental", 12, 1190),
        ("Desodorante en aerosol 150ml", "Desodorante 150", 12, 2450),
        ("Desodorante roll-on 50ml", "Desodorante roll", 12, 1990),
        ("Papel higiénico x4 30m", "Papel hig. x4 30", 12, 1590),
        ("Papel higiénico x4 80m", "Papel hig. x4 80", 12, 3350),
        ("Rollo de cocina x3", "Rollo cocina x3", 12, 2150),
        ("Pañuelos descartables x10", "Pañuelos x10", 24, 390),
        ("Toallas femeninas x8", "Toallas fem. x8", 24, 1150),
        ("Protectores diarios x20", "Protectores x20", 24, 1290),
        ("Pañales talle M x9", "Pañales M x9", 8, 5400),
        ("Pañales talle G x8", "Pañales G x8", 8, 5400),
        ("Algodón 140g", "Algodón 140g", 24, 1350),
        ("Alcohol etílico 500ml", "Alcohol 500ml", 12, 1690),
        ("Alcohol en gel 250ml", "Alcohol gel 250", 12, 1590),
        ("Crema de manos 100g", "Crema manos", 12, 1890),
        ("Hisopos x100", "Hisopos x100", 24, 790),
        ("Máquina de afeitar x2", "Afeitar x2", 24, 1290),
        ("Espuma de afeitar 200ml", "Espuma afeitar", 12, 2450),
        ("Talco para pies 100g", "Talco pies", 12, 1690),
        ("Toallitas húmedas x50", "Toallitas x50", 24, 1590),
        ("Enjuague bucal 250ml", "Enjuague bucal", 12, 2390),
        ("Jabón en barra para ropa", "Jabón barra ropa", 24, 890),
    ],
    10: [
        ("Vasos plásticos 200cc x50", "Vasos 200cc x50", 20, 1490),
        ("Vasos térmicos 240cc x25", "Vasos térm. x25", 20, 1890),
        ("Platos plásticos x25", "Platos x25", 20, 1690),
        ("Servilletas de papel x100", "Servilletas x100", 24, 990),
        ("Papel aluminio 5m", "Aluminio 5m", 24, 1590),
        ("Film adherente 15m", "Film 15m", 24, 1290),
        ("Bandejas de telgopor x10", "Bandejas x10", 40, 990),
        ("Bolsas camiseta 40x50 x100", "Bolsas 40x50", 20, 2100),
        ("Bolsas camiseta 30x40 x100", "Bolsas 30x40", 20, 1590),
        ("Sorbetes x100", "Sorbetes x100", 40, 890),
        ("Cubiertos plásticos x50", "Cubiertos x50", 20, 1390),
        ("Mantel descartable", "Mantel desc.", 30, 690),
        ("Velas x6", "Velas x6", 24, 990),
        ("Encendedor", "Encendedor", 50, 390),
        ("Bolsas de freezer x30", "Bolsas freezer", 24, 1390),
        ("Palillos de madera x100", "Palillos x100", 50, 450),
    ],
    11: [
        ("Hamburguesas de carne x4", "Hamburguesas x4", 12, 2900),
        ("Medallones de pollo x4", "Medallones pollo", 12, 2450),
        ("Bastoncitos de pescado x12", "Bastoncitos pesc", 12, 3200),
        ("Papas prefritas 1kg", "Papas 1kg", 10, 2950),
        ("Nuggets de pollo 400g", "Nuggets 400g", 12, 3350),
        ("Helado crema americana 1kg", "Helado 1kg", 6, 4900),
        ("Tapas para empanadas x12", "Tapas empanadas", 20, 1190),
        ("Tapas para tarta x2", "Tapas tarta", 20, 1150),
        ("Pizza congelada muzzarella x2", "Pizza x2", 12, 4400),
        ("Espinaca congelada 400g", "Espinaca cong.", 12, 1650),
        ("Arvejas congeladas 400g", "Arvejas cong.", 12, 1490),
        ("Milanesas de soja x4", "Milanesas soja", 12, 2250),
        ("Brócoli congelado 400g", "Brócoli cong.", 12, 1790),
        ("Empanadas de carne x12", "Empanadas x12", 6, 6900),
        ("Helado de dulce de leche 1kg", "Helado ddl 1kg", 6, 4900),
    ],
    12: [
        ("Alimento perro adulto 3kg", "Perro adulto 3kg", 4, 7400),
        ("Alimento perro adulto 15kg", "Perro adulto 15", 1, 28900),
        ("Alimento perro cachorro 3kg", "Perro cach. 3kg", 4, 8100),
        ("Alimento gato adulto 1kg", "Gato adulto 1kg", 10, 3900),
        ("Alimento gato adulto 7,5kg", "Gato adulto 7,5", 1, 24500),
        ("Piedras sanitarias 4kg", "Piedras 4kg", 6, 3200),
        ("Galletitas para perro 500g", "Galle. perro", 12, 2100),
    ],
}

PORCENTAJES = (15, 20, 30, 35)


class Producto:
    pass


def build_products():
    productos = []
    pid = 0
    for cat, items in CATALOGO.items():
        for desc, short, upc, cost in items:
            pid += 1
            p = Producto()
            p.id = pid
            p.desc = desc
            p.short = short
            p.cat = cat
            p.dep = CAT[cat][3]
            p.upc = upc
            p.costo = money(Decimal(cost) * Decimal(rng.randint(960, 1040)) / 1000)
            p.pct4 = None if rng.random() < 0.22 else Decimal(35)
            p.oferta = 0
            p.precio_oferta = None
            p.estado = 1
            p.habilitado = 1
            p.vende_por_caja = upc > 1 and (cat in (3, 8, 10) or rng.random() < 0.25)
            p.cantidad_venta = upc if p.vende_por_caja else 1
            p.precio_bulto = 1 if p.vende_por_caja else 0
            p.stock_min = upc * 2 if upc > 1 else 3
            p.stock_max = upc * 20 if upc > 1 else 15
            boxes = rng.randint(3, 14)
            p.stock = boxes * upc + (rng.randint(0, upc - 1) if upc > 2 else 0)
            p.fec_venc = None
            p.peso = None
            p.frac = ""
            p.fecha_alta = None
            p.sin_stock = False
            set_prices(p)
            productos.append(p)
    assert len(productos) == 300, len(productos)

    # A few on offer, a few disabled or deleted, a few never stocked.
    for p in rng.sample(productos, 14):
        p.oferta = 1
        p.precio_oferta = money(p.precio[1] * Decimal("0.92"))
    rest = [p for p in productos if not p.oferta]
    for p in rng.sample(rest, 6):
        p.habilitado = 2
    rest = [p for p in rest if p.habilitado == 1]
    for p in rng.sample(rest, 3):
        p.estado = 2
    rest = [p for p in rest if p.estado == 1]
    for p in rng.sample(rest, 4):
        p.stock = 0
        p.sin_stock = True
    for p in productos:
        p.peso = peso(p.desc)
        if p.desc.endswith(" kg"):
            p.frac = "1/2"
    return productos


def peso(desc):
    """Weight in kilograms read from a description ending in 500g, 1kg, 7,5kg."""
    m = re.search(r"(\d+(?:,\d+)?)(kg|g)$", desc)
    if not m:
        return None
    value = float(m.group(1).replace(",", "."))
    return value if m.group(2) == "kg" else value / 1000


def set_prices(p):
    p.pct = {1: Decimal(PORCENTAJES[0]), 2: Decimal(PORCENTAJES[1]), 3: Decimal(PORCENTAJES[2]), 4: p.pct4}
    p.precio = {}
    for lista in (1, 2, 3, 4):
        pct = p.pct[lista]
        p.precio[lista] = None if pct is None else money(p.costo * (1 + pct / 100))


def sale_price(p, lista):
    """The price the sale's product list shows for this customer."""
    if p.oferta != 0:
        return p.precio_oferta
    return p.precio.get(lista)


# customers: name, address, town, price list, margin, seller, delivery order
CLIENTES = [
    ("Almacén Don Ramón", "San Martín 1450", 1, 1, "10", 2),
    ("Kiosco El Trébol", "Córdoba 2231", 1, 2, "15", 2),
    ("Autoservicio Los Hermanos", "Av. Pellegrini 880", 1, 1, "5", 3),
    ("Despensa La Esquina", "Mitre 312", 2, 2, "12", 3),
    ("Maxikiosco Sofía", "Bv. Oroño 1720", 1, 3, "20", 2),
    ("Supermercado Caballito", "Av. Francia 455", 1, 1, "0", 4),
    ("Almacén Doña Rosa", "Belgrano 95", 3, 2, "10", 4),
    ("Kiosco Ñandú", "Sarmiento 1104", 4, 3, "18", 3),
    ("Granja El Abuelo", "Ruta 9 km 302", 3, 1, "8", 4),
    ("Minimercado San Cayetano", "Urquiza 640", 5, 2, "12", 2),
    ("Despensa Mi Barrio", "Rioja 2765", 1, 3, "15", 3),
    ("Almacén Gómez e Hijos", "Alem 1932", 6, 1, "10", 4),
    ("Kiosco La Parada", "Av. Eva Perón 4020", 1, 4, "25", 2),
    ("Autoservicio Peñaloza", "Italia 771", 7, 2, "10", 3),
    ("Almacén El Progreso", "Moreno 158", 7, 1, "8", 3),
    ("Despensa Los Pinos", "Los Aromos 45", 2, 3, "15", 4),
    ("Kiosco Estación Funes", "Hipólito Yrigoyen 2210", 2, 4, "22", 4),
    ("Mercadito Doña Chela", "9 de Julio 1380", 4, 2, "12", 2),
    ("Almacén de Ramos Generales Ibáñez", "Lavalle 612", 6, 1, "5", 4),
    ("Kiosco Colegio Nacional", "Santa Fe 1820", 1, 4, "25", 3),
    ("Supermercado El Sol", "Av. San Martín 3310", 5, 1, "5", 2),
    ("Despensa Ferreyra", "Castellanos 940", 1, 2, "10", 3),
    ("Almacén La Cañada", "Lisandro de la Torre 233", 7, 3, "15", 3),
    ("Kiosco 24 Horas", "Av. Alberdi 1105", 1, 3, "20", 2),
    ("Autoservicio Villa Gálvez", "Sarmiento 402", 5, 2, "12", 4),
    ("Almacén Los Tilos", "Los Tilos 1190", 4, 1, "8", 4),
    ("Despensa Martínez", "España 2014", 1, 2, "10", 2),
    ("Kiosco El Pibe", "Maipú 877", 1, 4, "22", 3),
    ("Minimercado Roldán Centro", "Catamarca 310", 3, 2, "12", 2),
    ("Almacén Santa Lucía", "Pasco 1560", 1, 1, "10", 3),
    ("Despensa El Ombú", "Tucumán 68", 6, 3, "15", 4),
    ("Kiosco La Terminal", "Av. Cafferata 702", 1, 3, "18", 4),
    ("Almacén Núñez", "Entre Ríos 3321", 1, 1, "8", 2),
    ("Supermercado Pérez Sur", "Av. Las Heras 1500", 6, 1, "5", 3),
    ("Despensa Los Gurises", "Rivadavia 145", 7, 2, "12", 3),
    ("Kiosco Plaza Baigorria", "Av. Mitre 950", 4, 3, "20", 2),
    ("Almacén La Unión", "Zeballos 2290", 1, 2, "10", 4),
    ("Despensa Rivero", "Callao 655", 1, 4, "25", 4),
    ("Autoservicio Los Álamos", "Los Álamos 320", 2, 1, "8", 2),
    ("Almacén El Rancho", "Ruta 34 km 4", 3, 2, "12", 3),
]
assert len(CLIENTES) == 40


def cuit(prefix, k):
    """A well-formed tax id in a range no real person or company holds."""
    body = f"{prefix}99{k:06d}"
    weights = [5, 4, 3, 2, 7, 6, 5, 4, 3, 2]
    s = sum(int(c) * w for c, w in zip(body, weights))
    dv = 11 - s % 11
    dv = 0 if dv == 11 else (9 if dv == 10 else dv)
    return f"{body[:2]}-{body[2:]}-{dv}"


class Cliente:
    pass


def build_customers():
    clientes = []
    for i, (name, addr, town, lista, orden, vend) in enumerate(CLIENTES, start=1):
        c = Cliente()
        c.id = i
        c.nombre = name
        c.direccion = addr
        c.localidad = town
        c.lista = lista
        c.vendedor = vend
        c.ganancia = Decimal(rng.choice(["0", "5", "8", "10", "10", "12.5", "15"]))
        c.saldo = Decimal("0.00")
        c.orden = orden.zfill(2) + rng.choice(["", "A", "B"])
        c.cuit = cuit("30" if any(w in name for w in ("Supermercado", "Autoservicio", "Minimercado")) else "20", 1000 + i * 37)
        c.telefono = f"555-{100 + i:04d}"
        c.celular = f"341 555-{200 + i:04d}"
        slug = "".join(ch for ch in name.lower().replace(" ", ".") if ch.isalnum() or ch == ".")
        c.mail = f"{slug}@example.com" if i % 3 else None
        c.estado = 1
        c.habilitado = 1
        c.usuario = None
        c.contrasenia = None
        clientes.append(c)
    clientes[36].habilitado = 0
    clientes[37].estado = 2
    for c in (clientes[0], clientes[4], clientes[12]):
        c.usuario = c.nombre.split()[-1].lower().replace("ó", "o").replace("í", "i")
        c.contrasenia = "Cambiar.123"
    return clientes


# ---------------------------------------------------------------------------
# Simulation of the business history
# ---------------------------------------------------------------------------

class Demo:
    def __init__(self):
        self.productos = build_products()
        self.by_id = {p.id: p for p in self.productos}
        self.clientes = build_customers()
        self.prov_saldo = {pid: Decimal("0.00") for pid in PROV}
        self.vouchers = []       # dicts in voucher order
        self.lines = []          # productocompra rows
        self.movs = []           # movimiento_stock rows
        self.caja = []           # caja rows
        self.pagos = []
        self.favs = set()
        self.fav_rows = []
        self.cambios = []
        self.cargas = []
        self.next_voucher = 1
        self.batches = {}        # product id -> list of [voucher, remaining] in purchase order
        self.ventas_vendedor1 = Decimal("0.00")
        self.build_supplier_lists()

    # --- supplier price lists and links -----------------------------------
    def build_supplier_lists(self):
        self.lineas = []   # productosdelproveedor rows
        self.links = []    # productosproveedor rows
        self.prov_of = {}  # product id -> main supplier
        by_cat = {}
        for s in PROVEEDORES:
            for cat in s[6]:
                by_cat.setdefault(cat, []).append(s[0])
        line_id = 0
        code_no = {s: 1000 for s in PROV}
        for p in self.productos:
            suppliers = by_cat[p.cat]
            main = suppliers[0]
            chosen = [main]
            if len(suppliers) > 1 and rng.random() < 0.35:
                chosen.append(suppliers[1])
            no_main = rng.random() < 0.04
            for k, s in enumerate(chosen):
                line_id += 1
                code_no[s] += rng.randint(1, 9)
                code = f"{PREFIJO[s]}-{code_no[s]}"
                per_box = 1 if (p.vende_por_caja and p.upc > 1) else 0
                factor = Decimal(1) if k == 0 else Decimal(rng.choice(["0.97", "1.02", "1.04"]))
                unit = money(p.costo * factor)
                price = unit * p.upc if per_box else unit
                self.lineas.append(dict(
                    id=line_id, prov=s, desc=p.desc.upper() + (f" X {p.upc}" if p.upc > 1 else ""),
                    codigo=code, factura=str(code_no[s] * 10 + s)[:10], precio=float(price),
                    bulto=rng.choice([f"{p.upc}", f"x{p.upc}", f"1x{p.upc}"]), estado=1))
                self.links.append(dict(
                    prod=p.id, prov=s, linea=line_id, codigo=code, bulto=per_box,
                    principal=1 if (k == 0 and not no_main) else 0))
            self.prov_of[p.id] = main
        # Articles of each supplier that nobody has matched to a product yet.
        extras = {
            1: ["HARINA INTEGRAL 1 KG X 10", "SEMOLA 500 G X 20", "ARROZ YAMANI 1 KG X 10"],
            2: ["YERBA ORGANICA 500 G X 20", "TE VERDE X 25 X 24"],
            3: ["SIDRA 720 ML X 6", "GASEOSA GUARANA 2,25 L X 8", "AGUA SABORIZADA MANZANA 1,5 L X 6"],
            4: ["QUESO AZUL KG", "LECHE DESLACTOSADA 1 L X 12"],
            5: ["CHOCOLATE BLANCO 100 G X 20", "PALITOS DE MANI X 24"],
            6: ["LIMPIADOR CREMOSO 500 ML X 12", "JABON EN PAN X 10"],
            7: ["GEL DE PEINAR 250 G X 12", "TALCO PEDICO 100 G X 12"],
            8: ["PLATOS DE CARTON X 10 X 30", "FILM 30 M X 12"],
        }
        for s, descs in extras.items():
            for desc in descs:
                line_id += 1
                code_no[s] += rng.randint(1, 9)
                self.lineas.append(dict(
                    id=line_id, prov=s, desc=desc, codigo=f"{PREFIJO[s]}-{code_no[s]}",
                    factura=None, precio=float(money(rng.randint(600, 9000))),
                    bulto=desc.split(" X ")[-1] if " X " in desc else "1", estado=1))
        # One discontinued line per supplier, kept but no longer offered.
        for s in PROV:
            cands = [l for l in self.lineas if l["prov"] == s and l["factura"] is None]
            if cands:
                cands[-1]["estado"] = 2

    # --- helpers -------------------------------------------------------------
    def take_voucher(self):
        v = self.next_voucher
        self.next_voucher += 1
        return v

    def cash_total(self):
        total_in = sum((c["importe"] for c in self.caja if c["tipo"] in (1, 4, 6)), Decimal("0.00"))
        total_out = sum((c["importe"] for c in self.caja if c["tipo"] in (2, 3, 5)), Decimal("0.00"))
        return total_in - total_out

    def add_caja(self, tipo, nombre, importe, day):
        cid = len(self.caja) + 1
        self.caja.append(dict(id=cid, tipo=tipo, nombre=nombre, importe=importe, day=day,
                              nro=1, total=self.cash_total()))
        return cid

    def movement(self, p, voucher, tipo, who, qty, when):
        self.movs.append(dict(prod=p.id, compra=voucher, tipo=tipo, who=who, qty=qty, stock=p.stock,
                              qtxt=cajas_unidades(qty, p.upc), stxt=cajas_unidades(abs(p.stock), p.upc)
                              if p.stock >= 0 else "-" + cajas_unidades(-p.stock, p.upc), when=when))

    # --- history -----------------------------------------------------------
    def run(self):
        # Products entered the system ten months ago with their first stock.
        for p in self.productos:
            self.movement(p, 0, 1, "Nuevo Producto", p.stock, (-300, 10, 0))
        self.applied_changes()
        self.add_caja(4, "Fondo inicial de caja", Decimal("1500000.00"), -76)

        events = []
        for day in range(-75, 0):
            for k in range(rng.choice([1, 2, 2, 3])):
                events.append((day, 9 + 2 * k, rng.randint(0, 59), "venta"))
            if day % 4 == 0 or day in (-71, -45, -18):
                events.append((day, 8, rng.randint(0, 30), "compra"))
        events += [(-3, 17, 45, "pedido", 4), (-1, 17, 45, "pedido", 1)]
        events = [e if len(e) == 5 else e + (None,) for e in events]
        events.sort()
        corrections = {-40, -22, -9}
        done = set()
        for day, hh, mm, kind, supplier in events:
            if day in corrections and day not in done:
                self.stock_corrections(day)
                done.add(day)
            if kind == "venta":
                self.sale(day, hh, mm)
            elif kind == "compra":
                self.purchase(day, hh, mm, propose=day > -25)
            else:
                self.order(supplier, day, hh, mm)
        self.loads()
        # Products never bought in this period keep an expiry from their first stock.
        for p in self.productos:
            life = CAT[p.cat][2]
            if p.fec_venc is None and life and p.id not in self.batches and p.stock > 0:
                p.fec_venc = rng.randint(10, life[1] // 2)

    def applied_changes(self):
        # Cost rises applied in the last year; the products hold the new figures.
        chosen = rng.sample([p for p in self.productos if p.estado == 1], 30)
        for k, p in enumerate(chosen):
            old_cost = money(p.costo / Decimal("1.12"))
            old = {l: (None if p.pct[l] is None else money(old_cost * (1 + p.pct[l] / 100))) for l in (1, 2, 3, 4)}
            informado = 0 if k % 10 == 9 else 1
            day = -250 + k * 5
            self.cambios.append(dict(prod=p.id, day=day, cost_old=old_cost, cost_new=p.costo,
                                     old=old, new=dict(p.precio), aplicado=1, informado=informado))

    def sale(self, day, hh, mm):
        clientes = [c for c in self.clientes if c.estado == 1 and c.habilitado == 1]
        c = rng.choice(clientes)
        vend = c.vendedor if rng.random() < 0.8 else rng.choice([1, 2, 3, 4])
        n_lines = rng.randint(2, 8)
        cands = [p for p in self.productos if p.estado == 1 and p.habilitado == 1
                 and p.stock > 0 and sale_price(p, c.lista) is not None]
        picked = rng.sample(cands, min(n_lines, len(cands)))
        lines = []
        for p in picked:
            if p.vende_por_caja:
                qty = p.upc * rng.choice([1, 1, 2]) if rng.random() < 0.8 else rng.randint(1, p.upc - 1)
            else:
                qty = rng.choice([1, 2, 3, 4, 6, p.upc]) if p.upc > 1 else rng.randint(1, 2)
            qty = min(qty, p.stock)
            if qty <= 0:
                continue
            lines.append((p, qty))
        if not lines:
            return
        voucher = self.take_voucher()
        when = (day, hh, mm)
        margin = c.ganancia
        total = Decimal("0.00")
        for renglon, (p, qty) in enumerate(lines, start=1):
            price = sale_price(p, c.lista)
            total += qty * price
            comentario = rng.choice([None] * 12 + ["frío intenso", "sin sal", "con factura", "reponer"])
            self.lines.append(dict(
                compra=voucher, prod=p.id, renglon=renglon, cant=qty, precio=money(price * (1 + margin / 100)),
                psg=price, desc=Decimal("0"), coment=comentario, act=1, costo=float(p.costo), venc=None,
                rest=None))
            p.stock -= qty
            self.take_from_batches(p.id, qty)
            self.movement(p, voucher, 2, c.nombre, qty, when)
            if (p.id, c.id) not in self.favs:
                self.favs.add((p.id, c.id))
                self.fav_rows.append((p.id, c.id))
        paid = rng.random() < 0.5
        mensaje = rng.choice([""] * 6 + ["Entregar por la mañana", "Cobrar en la próxima visita",
                                         "Dejar en el depósito del fondo"])
        self.vouchers.append(dict(id=voucher, when=when, tipo=1, comp=2, cp=c.id, total=total,
                                  saldo=c.saldo, margen=margin, mensaje=mensaje,
                                  pagado="si" if paid else "no", vend=vend, caja=None))
        if paid:
            pago = self.take_voucher()
            cid = self.add_caja(1, c.nombre, total, day)
            self.vouchers.append(dict(id=pago, when=when, tipo=1, comp=3, cp=c.id, total=total,
                                      saldo=Decimal("0.00"), margen=Decimal("0"), mensaje=None,
                                      pagado="si", vend=1, caja=cid))
            self.pagos.append((voucher, pago))
        else:
            c.saldo += total
        self.ventas_vendedor1 += total

    def take_from_batches(self, pid, qty):
        for batch in self.batches.get(pid, []):
            if qty <= 0:
                break
            take = min(batch[1], qty)
            batch[1] -= take
            qty -= take

    def purchase(self, day, hh, mm, propose):
        s = rng.choice([1, 1, 2, 3, 3, 4, 4, 4, 5, 6, 7, 8])
        mine = [l for l in self.links if l["prov"] == s and l["principal"] == 1]
        cands = [self.by_id[l["prod"]] for l in mine]
        cands = [p for p in cands if p.estado == 1 and p.habilitado == 1 and not p.sin_stock]
        cands.sort(key=lambda p: (p.stock - p.stock_min) / max(p.upc, 1))
        pool = cands[:24]
        picked = rng.sample(pool, min(rng.randint(4, 12), len(pool)))
        voucher = self.take_voucher()
        when = (day, hh, mm)
        total = Decimal("0.00")
        nombre = PROV[s][1]
        for renglon, p in enumerate(picked, start=1):
            qty = p.upc * rng.randint(2, 10) if p.upc > 1 else rng.randint(2, 6)
            descuento = Decimal("5") if rng.random() < 0.15 else Decimal("0")
            price = p.costo
            moved = propose and rng.random() < 0.3 and p.pct[4] is not None
            if moved:
                price = money(p.costo * Decimal(rng.choice(["1.06", "1.08", "1.10"])))
            if descuento:
                psg = money(price / (1 - descuento / 100))
                price = money(psg * (1 - descuento / 100))
            else:
                psg = price
            life = CAT[p.cat][2]
            venc = day + rng.randint(*life) if life else None
            total += qty * price
            self.lines.append(dict(
                compra=voucher, prod=p.id, renglon=renglon, cant=qty, precio=price, psg=psg,
                desc=descuento, coment=None, act=None, costo=None, venc=venc, rest=qty))
            self.batches.setdefault(p.id, []).append([voucher, qty])
            self.lines[-1]["batch"] = self.batches[p.id][-1]
            p.stock += qty
            p.fec_venc = venc
            self.movement(p, voucher, 1, nombre, qty, when)
            if abs(p.costo - price) > Decimal("0.5"):
                new = {l: money(price * (p.pct[l] / 100 + 1)) for l in (1, 2, 3, 4)}
                old = {l: (p.precio[l] if p.precio[l] is not None else Decimal("0.00")) for l in (1, 2, 3, 4)}
                self.cambios.append(dict(prod=p.id, day=day, cost_old=p.costo, cost_new=price,
                                         old=old, new=new, aplicado=0, informado=1))
        # Paid in cash only when the cash box holds enough.
        paid = rng.random() < 0.4 and self.cash_total() >= total
        saldo = self.prov_saldo[s]
        self.vouchers.append(dict(id=voucher, when=when, tipo=2, comp=1, cp=s, total=total, saldo=saldo,
                                  margen=Decimal("0"), mensaje=None, pagado="si" if paid else "no",
                                  vend=1, caja=None))
        if paid:
            pago = self.take_voucher()
            cid = self.add_caja(2, nombre, total, day)
            self.vouchers.append(dict(id=pago, when=when, tipo=2, comp=5, cp=s, total=total,
                                      saldo=Decimal("0.00"), margen=Decimal("0"), mensaje=None,
                                      pagado="si", vend=1, caja=cid))
            self.pagos.append((voucher, pago))
        else:
            self.prov_saldo[s] += total

    def stock_corrections(self, day):
        # Counts in the warehouse corrected in the product window.
        for p in rng.sample([p for p in self.productos if p.estado == 1 and p.stock > 5], 3):
            diff = rng.choice([-3, -2, -1, 2, 4])
            p.stock += diff
            self.movement(p, 0, 2 if diff < 0 else 1, "Cambio Stock", abs(diff), (day, 18, 30))

    def order(self, s, day, hh, mm):
        # An order placed with a supplier and not received yet.
        voucher = self.take_voucher()
        mine = [self.by_id[l["prod"]] for l in self.links if l["prov"] == s and l["principal"] == 1]
        picked = rng.sample([p for p in mine if p.estado == 1], 6)
        total = Decimal("0.00")
        for renglon, p in enumerate(picked, start=1):
            qty = p.upc * rng.randint(2, 6)
            total += qty * p.costo
            self.lines.append(dict(
                compra=voucher, prod=p.id, renglon=renglon, cant=qty, precio=p.costo, psg=p.costo,
                desc=Decimal("0"), coment=None, act=None, costo=None, venc=None, rest=None))
        self.vouchers.append(dict(id=voucher, when=(day, hh, mm), tipo=2, comp=7, cp=s, total=total,
                                  saldo=Decimal("0.00"), margen=Decimal("0"), mensaje=None, pagado="no",
                                  vend=1, caja=None))

    def loads(self):
        # Price-list loads of the suppliers; supplier 8 has never sent one.
        ages = {1: [60, 25, 3], 2: [40, 9], 3: [33, 14], 4: [70, 2], 5: [16], 6: [95, 30], 7: [6]}
        for s, days in ages.items():
            lines = [l for l in self.lineas if l["prov"] == s]
            for d in days:
                self.cargas.append(dict(prov=s, when=(-d, 11, 20), total=len(lines),
                                        prod=rng.randint(0, len(lines) // 3), nuevos=rng.randint(0, 3)))

    # --- output --------------------------------------------------------------
    def sql(self):
        out = []
        w = out.append
        w("-- Demo data: a small wholesaler with products, customers, suppliers and")
        w("-- two and a half months of vouchers. Loaded after db/schema.sql.")
        w("-- Written by db/make_demo.py; change that script and run it again instead")
        w("-- of editing this file. Dates are relative to the day the file is loaded.")
        w("")
        w("SET NAMES utf8mb4 COLLATE utf8mb4_spanish_ci;")
        w("SET SESSION sql_mode = 'STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION';")
        w("START TRANSACTION;")
        w("")

        def insert(table, cols, rows):
            if not rows:
                return
            w(f"INSERT INTO {table} ({', '.join(cols)}) VALUES")
            for k, r in enumerate(rows):
                w("    (" + ", ".join(r) + ")" + ("," if k < len(rows) - 1 else ";"))
            w("")

        insert("localidad", ["ID", "NOMBRE"], [[n(i), q(nm)] for i, nm in LOCALIDADES])
        insert("deposito", ["ID", "NOMBRE", "ABREVIADA"], [[n(i), q(nm), q(ab)] for i, nm, ab in DEPOSITOS])
        insert("categoria", ["ID", "NOMBRE"], [[n(c[0]), q(c[1])] for c in CATEGORIAS])
        insert("vendedor", ["ID", "NOMBRE", "HABILITADO", "VENTAS"],
               [[n(i), q(nm), n(h), "0.00"] for i, nm, h in VENDEDORES])
        w(f"UPDATE vendedor SET VENTAS = {self.ventas_vendedor1} WHERE ID = 1;")
        w("")
        w("INSERT INTO operaciones (NRO_OPERACION) VALUES (1);")
        w("")

        prov_rows = []
        for s in PROVEEDORES:
            sid, name, town, tel, (r, g, b), (cc, cd, cp, cb, fila), _ = s
            loads = [c for c in self.cargas if c["prov"] == sid]
            ultima = ts(*max((c["when"] for c in loads))) if loads else "NULL"
            prov_rows.append([n(sid), q(name), str(self.prov_saldo[sid]), n(town), "1", n(cc), n(cp), n(cd),
                              n(cb), n(fila), ultima, n(r + 256 * g + 65536 * b), q(tel)])
        insert("proveedor", ["ID", "NOMBRE", "SALDOPROVEEDOR", "LOCALIDAD", "HABILITADO", "COLUMNA_CODIGO",
                             "COLUMNA_PRECIO", "COLUMNA_DESCRIPCION", "COLUMNA_BULTO", "FILA_DESDE",
                             "ULTIMA_ACTUALIZACION", "COLOR", "TELEFONO"], prov_rows)

        prod_cols = ["ID", "DESCRIPCION", "NOMBRE_CORTO", "COSTO", "PRECIOUNO", "PRECIODOS", "PRECIOTRES",
                     "PRECIOCUATRO", "PORCENTAJEUNO", "PORCENTAJEDOS", "PORCENTAJETRES", "PORCENTAJECUATRO",
                     "TILDE1", "TILDE2", "TILDE3", "TILDE4", "STOCKACTUAL", "STOCKMINIMO", "STOCKMAXIMO",
                     "UNIDADPORCAJA", "UNIDAD_ACTUAL", "RESTO_ACTUAL", "UNIDAD_MINIMO", "RESTO_MINIMO",
                     "UNIDAD_MAXIMO", "RESTO_MAXIMO", "CANTIDAD_VENTA", "FRAC", "OFERTA", "PRECIO_OFERTA",
                     "PRECIO_BULTO", "CATEGORIA", "DEPOSITOUNO", "PROVEEDORUNO", "PESO", "FEC_VENCIMIENTO",
                     "ESTADO", "HABILITADO"]
        prod_rows = []
        for p in self.productos:
            ua, ra = split(p.stock, p.upc)
            umin, rmin = split(p.stock_min, p.upc)
            umax, rmax = split(p.stock_max, p.upc)
            prod_rows.append([
                n(p.id), q(p.desc), q(p.short), str(p.costo), str(p.precio[1]), str(p.precio[2]),
                str(p.precio[3]), n(p.precio[4]), str(p.pct[1]), str(p.pct[2]), str(p.pct[3]), n(p.pct[4]),
                "1", "1", "1", "1", n(p.stock), n(p.stock_min), n(p.stock_max), n(p.upc), n(ua), n(ra),
                n(umin), n(rmin), n(umax), n(rmax), n(p.cantidad_venta), q(p.frac), n(p.oferta),
                n(p.precio_oferta), n(p.precio_bulto), n(p.cat), n(p.dep), n(self.prov_of[p.id]),
                n(p.peso), ts(p.fec_venc) if p.fec_venc is not None else "NULL", n(p.estado),
                n(p.habilitado)])
        insert("producto", prod_cols, prod_rows)

        cli_cols = ["ID", "NOMBRE", "DIRECCION", "CUIT", "TELEFONO", "CELULAR", "MAIL", "LOCALIDAD",
                    "LISTAPRECIO", "VENDEDOR", "GANANCIA", "SALDOCUENTA", "ORDEN_REPARTO", "ESTADO",
                    "HABILITADO", "USUARIO", "CONTRASENIA", "IDTELEFONO", "IDFIREBASE"]
        insert("cliente", cli_cols, [[
            n(c.id), q(c.nombre), q(c.direccion), q(c.cuit), q(c.telefono), q(c.celular), q(c.mail),
            n(c.localidad), n(c.lista), n(c.vendedor), str(c.ganancia), str(c.saldo), q(c.orden),
            n(c.estado), n(c.habilitado), q(c.usuario), q(c.contrasenia), "NULL", "NULL"]
            for c in self.clientes])

        insert("productosdelproveedor", ["ID", "IDPROVEEDOR", "DESCRIPCION", "CODIGO", "CODIGO_FACTURA",
                                         "PRECIO_VENTA", "CANTIDAD_BULTO", "ESTADO"],
               [[n(l["id"]), n(l["prov"]), q(l["desc"]), q(l["codigo"]), q(l["factura"]),
                 f"{l['precio']:.2f}", q(l["bulto"]), n(l["estado"])] for l in self.lineas])
        insert("productosproveedor", ["IDPRODUCTO", "IDPROVEEDOR", "ID_PROD_PROVEEDOR", "COD_PRODUCTO_PROV",
                                      "PRECIO_BULTO", "PRINCIPAL"],
               [[n(l["prod"]), n(l["prov"]), n(l["linea"]), q(l["codigo"]), n(l["bulto"]), n(l["principal"])]
                for l in self.links])

        insert("compra", ["ID", "FECHA", "TIPO", "COMPROBANTE", "IDPROVEEDOR", "TOTAL", "SALDO", "MARGEN",
                          "MENSAJE", "PAGADO", "ARCHIVO", "IDVENDEDOR", "ID_CAJA"],
               [[n(v["id"]), ts(*v["when"]), n(v["tipo"]), n(v["comp"]), n(v["cp"]), str(v["total"]),
                 str(v["saldo"]), str(v["margen"]), q(v["mensaje"]), q(v["pagado"]), "0", n(v["vend"]),
                 n(v["caja"])] for v in self.vouchers])

        for l in self.lines:
            if l.get("batch") is not None:
                l["rest"] = l["batch"][1]
        insert("productocompra", ["IDCOMPRA", "PRODUCTOID", "RENGLON", "CANTIDAD", "CANTIDAD_ORIGINAL",
                                  "PRECIO", "PRECIOSINGANANCIA", "DESCUENTO", "APLICA_DESCUENTO", "COMENTARIO",
                                  "ACTUALIZA_STOCK", "COSTO_PRODUCTO", "FEC_VENCIMIENTO", "CANTIDAD_RESTANTE"],
               [[n(l["compra"]), n(l["prod"]), n(l["renglon"]), n(l["cant"]), n(l["cant"]), str(l["precio"]),
                 str(l["psg"]), str(l["desc"]), "0", q(l["coment"]), n(l["act"]),
                 "NULL" if l["costo"] is None else f"{l['costo']:.2f}",
                 dt(l["venc"]) if l["venc"] is not None else "NULL", n(l["rest"])] for l in self.lines])

        insert("pagos", ["ID_FACTURA", "ID_PAGO"], [[n(a), n(b)] for a, b in self.pagos])
        insert("caja", ["ID", "TIPO_OPERACION", "NOMBRE", "IMPORTE", "FECHA", "NRO_OPERACION", "TOTAL_DINERO"],
               [[n(c["id"]), n(c["tipo"]), q(c["nombre"]), str(c["importe"]), dt(c["day"]), n(c["nro"]),
                 str(c["total"])] for c in self.caja])

        self.movs.sort(key=lambda m: m["when"])
        insert("movimiento_stock", ["ID", "IDPRODUCTO", "COMPRAID", "TIPO", "PROVEEDOR_CLIENTE", "CANTIDAD",
                                    "STOCK", "CANTIDAD_CAJA_UNIDAD", "STOCK_CAJA_UNIDAD", "FECHA", "ESTADO"],
               [[n(k), n(m["prod"]), n(m["compra"]), n(m["tipo"]), q(m["who"]), n(m["qty"]), n(m["stock"]),
                 q(m["qtxt"]), q(m["stxt"]), ts(*m["when"]), "1"] for k, m in enumerate(self.movs, start=1)])

        insert("productosfavoritos", ["IDPRODUCTO", "IDCLIENTE"], [[n(a), n(b)] for a, b in self.fav_rows])

        insert("cambioprecio", ["ID", "PRODUCTOID", "FECHA", "PRECIO1ANT", "PRECIO1ACTUAL", "PRECIO2ANT",
                                "PRECIO2ACTUAL", "PRECIO3ANT", "PRECIO3ACTUAL", "PRECIO4ANT", "PRECIO4ACTUAL",
                                "COSTOACTUAL", "COSTOANT", "APLICADO", "INFORMADO"],
               [[n(k), n(c["prod"]), ts(c["day"]), n(c["old"][1]), n(c["new"][1]), n(c["old"][2]),
                 n(c["new"][2]), n(c["old"][3]), n(c["new"][3]), n(c["old"][4]), n(c["new"][4]),
                 str(c["cost_new"]), str(c["cost_old"]), n(c["aplicado"]), n(c["informado"])]
                for k, c in enumerate(self.cambios, start=1)])

        self.cargas.sort(key=lambda c: c["when"])
        insert("carga_lista", ["ID", "FECHA_CARGA", "IDPROVEEDOR", "CAMBIOS_PRECIOS_TOTALES",
                               "CAMBIOS_PRECIOS_PROD", "PRODUCTOS_NUEVOS"],
               [[n(k), ts(*c["when"]), n(c["prov"]), n(c["total"]), n(c["prod"]), n(c["nuevos"])]
                for k, c in enumerate(self.cargas, start=1)])

        last = max(v["id"] for v in self.vouchers)
        w("-- The voucher counter holds the number of the last voucher.")
        w(f"UPDATE parametros SET VALOR = '{last}' WHERE PARAMETRO = 5;")
        w("")
        w("COMMIT;")
        return "\n".join(out) + "\n"

    def check(self):
        """Widths of the text columns and the invariants the windows rely on."""
        for p in self.productos:
            assert len(p.desc) <= 70 and len(p.short) <= 20, p.desc
            assert p.stock >= 0
        for c in self.clientes:
            assert len(c.nombre) <= 40 and len(c.direccion) <= 60 and len(c.telefono) <= 10
            assert len(c.celular) <= 20 and len(c.orden) <= 5 and len(c.cuit) <= 15
            assert c.mail is None or len(c.mail) <= 100
        for s in PROVEEDORES:
            assert len(s[1]) <= 60 and len(s[3]) <= 20
        for l in self.lineas:
            assert len(l["desc"]) <= 120 and len(l["codigo"]) <= 20 and len(l["bulto"]) <= 10
            assert l["factura"] is None or len(l["factura"]) <= 10
        for m in self.movs:
            assert len(m["qtxt"]) <= 10 and len(m["stxt"]) <= 10 and len(m["who"]) <= 60
        mains = {}
        for l in self.links:
            mains[l["prod"]] = mains.get(l["prod"], 0) + l["principal"]
        assert all(v <= 1 for v in mains.values())


def main():
    demo = Demo()
    demo.run()
    demo.check()
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "demo.sql"), "w", encoding="utf-8") as f:
        f.write(demo.sql())


if __name__ == "__main__":
    main()
